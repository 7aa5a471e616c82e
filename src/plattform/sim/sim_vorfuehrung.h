// Zwei Haken des simulierten Backends für den Testhost als Programm (Vorführung,
// --taste und die Live-Ansicht): die Tasten, die sonst nur ein Test im selben
// Prozess stellt, und was die Fenster gerade zeigen. Sie sind die einzigen
// Exporte des nativen Plugins neben den 17 ts3plugin_*; der Host sucht sie mit
// dlsym und kommt ohne sie aus (die Windows-DLL hat sie nicht).
#pragma once

#include <stddef.h>
#include <stdint.h>

#define FARNEK_SIM_EXPORT extern "C" __attribute__((visibility("default")))

// Wie sim_taste_setzen: Wert, den plattform_taste für vk liefert (0x8000
// gehalten, 0x0001 angetippt). Aus jedem Faden.
FARNEK_SIM_EXPORT void farnek_sim_taste(int vk, uint16_t wert);

// Schreibt für jedes lebende Fenster, in der Reihenfolge des Anlegens, eine Zeile
//   "fenster\t<klasse>\t<sichtbar 0|1>\t<deckkraft, -1 = nie gesetzt>\t<texte>\n"
// und, nur für sichtbare, je Text und je Ellipse seiner letzten Zeichnung eine
// Zeile, in der Reihenfolge des Zeichnens:
//   "text\t<links>\t<oben>\t<rechts>\t<unten>\t<text>\n"
//   "ellipse\t<links>\t<oben>\t<rechts>\t<unten>\t<füllung RRGGBB>\n"
// (Pixel der Zeichnung, die Füllung hexadezimal, Rot zuerst). Aus den Ellipsen
// liest die Live-Ansicht die Punkte der Karte. <texte> ist die Zahl der
// Textzeilen, -1, wenn keine Zeichnung (mehr) aufgehoben ist; bei verborgenen
// Fenstern 0.
// Steuerzeichen in Texten werden Leerzeichen, damit jede Angabe eine Zeile bleibt.
// Gibt wie snprintf die Länge des ganzen Berichts zurück (ohne die 0); passt er
// nicht, steht ein abgeschnittener, 0-terminierter Anfang im Puffer. Aus jedem
// Faden: alles wird unter der Sperre der Anzeige gelesen.
FARNEK_SIM_EXPORT size_t farnek_sim_anzeige(char* puffer, size_t groesse);
