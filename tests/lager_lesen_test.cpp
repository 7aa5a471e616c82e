// Leser der Lager-Antworten: Statuswort, Nachricht und Werte-Anhang der Aktionen,
// Ereigniszeilen, Menüzeilen und Punkte. Wo der Leser ein sscanf-Muster nachbaut,
// vergleicht eine Tafel ihn mit sscanf selbst (nur Zahlen innerhalb von int32,
// weil sscanf darüber undefiniert ist).
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "storage/lager_lesen.h"

namespace {

// Expected in grund when a failed answer leaves no message: "nein", "aus", an empty text and a
// null pointer. A bare "ok" leaves grund empty instead.
const char* const KEINE_ANTWORT = "Keine Antwort vom Server.";

// Returns the result by value, so a test may keep it while it reads another answer. The two
// helpers below hand out shared storage instead.
LagerErgebnis ergebnis(const std::string& text) {
    LagerErgebnis e;
    memset(&e, 0x5a, sizeof e);  // Reste eines früheren Lesens dürfen nicht durchscheinen
    lager_ergebnis_lesen(text.c_str(), &e);
    return e;
}

// The reference points to one static object that the next call fills again. Finish the checks on
// one result before reading another text; two references from here would be the same object.
const LagerEreignisse& ereignisse(const std::string& text) {
    static LagerEreignisse e;
    // The fill makes every int32 field 1515870810 and every text byte 'Z', so a count or flag the
    // reader forgets to set fails the comparison instead of passing as a lucky 0.
    memset(&e, 0x5a, sizeof e);
    lager_ereignisse_lesen(text.c_str(), &e);
    return e;
}

// Same sharing as ereignisse(): each call overwrites the result of the call before, so a reference
// is good only until the next menu().
const LagerMenuDaten& menu(const std::string& text) {
    static LagerMenuDaten e;
    memset(&e, 0x5a, sizeof e);
    lager_menu_lesen(text.c_str(), &e);
    return e;
}

}  // namespace

// ---------------------------------------------------------------- Ergebnis einer Aktion

struct ErgebnisFall {
    const char* name;
    std::string antwort;
    int32_t erfolg;
    // Message between status word and attachment, with leading blanks removed. On failure an empty
    // message is replaced by KEINE_ANTWORT.
    std::string grund;
    // 1 only if the attachment has a non-empty species and a readable growth number. The third
    // field may be missing or broken without changing this.
    int32_t hatWerte;
    std::string art;
    int32_t wachstum;
    // 0 both when the attachment is invalid and when only its third field can't be read, so
    // "Rex|50|x" gives 1, "Rex", 50, 0.
    int32_t platz;
};

// The status word is matched by its leading bytes alone, so "okay" is a success with the message
// "ay". The message then runs to the first "\nwerte ", whether or not the attachment behind it is
// valid. In "nein\nwerte |x" nothing stands between the two, so the message is empty and becomes
// KEINE_ANTWORT, while hatWerte stays 0 because the species is empty.
TEST(LagerErgebnis, StatuswortNachrichtUndAnhang) {
    const ErgebnisFall faelle[] = {
        {"ok_allein", "ok", 1, "", 0, "", 0, 0},
        {"nein_allein", "nein", 0, KEINE_ANTWORT, 0, "", 0, 0},
        {"aus_allein", "aus", 0, KEINE_ANTWORT, 0, "", 0, 0},
        {"leer", "", 0, KEINE_ANTWORT, 0, "", 0, 0},
        {"okay_ist_erfolg", "okay", 1, "ay", 0, "", 0, 0},
        {"ok_blanks_nachricht", "ok   Eingelagert in Platz 2", 1, "Eingelagert in Platz 2", 0, "", 0, 0},
        {"ok_nur_blanks", "ok     ", 1, "", 0, "", 0, 0},
        {"nein_nur_blanks", "nein    ", 0, KEINE_ANTWORT, 0, "", 0, 0},
        {"nein_grund", "nein Kein Platz frei", 0, "Kein Platz frei", 0, "", 0, 0},
        {"nein_ohne_blank", "neinVoll", 0, "Voll", 0, "", 0, 0},
        {"aus_grund", "aus Lager in Wartung", 0, "Lager in Wartung", 0, "", 0, 0},
        // Nur die drei Bytes zählen, auch wenn das Wort weitergeht.
        {"ausgefallen", "ausgefallen", 0, "gefallen", 0, "", 0, 0},
        {"anderes_wort_bleibt", "Fehler 500", 0, "Fehler 500", 0, "", 0, 0},
        {"gross_ok_ist_anderes_wort", "OK gut", 0, "OK gut", 0, "", 0, 0},
        // Ohne Statuswort werden trotzdem die Blanks übersprungen, aber kein Wort.
        {"blank_vor_ok", "  ok", 0, "ok", 0, "", 0, 0},
        // Nur das Leerzeichen ist ein Blank.
        {"tab_bleibt", "nein\tVoll", 0, "\tVoll", 0, "", 0, 0},
        {"cr_vor_innerem_lf_bleibt", "nein Belegt\r\nbitte warten", 0, "Belegt\r\nbitte warten", 0, "", 0, 0},
        {"anhang_voll", "ok Eingelagert\nwerte Carnotaurus|75|2", 1, "Eingelagert", 1, "Carnotaurus", 75, 2},
        {"anhang_lf_am_ende", "ok\nwerte Rex|50|3\n", 1, "", 1, "Rex", 50, 3},
        {"anhang_ohne_platz", "ok Gut\nwerte Rex|50", 1, "Gut", 1, "Rex", 50, 0},
        {"anhang_platz_keine_zahl", "ok Gut\nwerte Rex|50|x", 1, "Gut", 1, "Rex", 50, 0},
        {"anhang_blank_vor_strich", "ok\nwerte Rex|50 |2", 1, "", 1, "Rex", 50, 0},
        {"anhang_leere_art", "ok Gut\nwerte |50|2", 1, "Gut", 0, "", 0, 0},
        {"anhang_ohne_wachstum", "ok Gut\nwerte Rex|", 1, "Gut", 0, "", 0, 0},
        {"anhang_wachstum_keine_zahl", "ok Gut\nwerte Rex|viel|2", 1, "Gut", 0, "", 0, 0},
        {"anhang_ohne_strich", "ok Gut\nwerte Rex", 1, "Gut", 0, "", 0, 0},
        {"anhang_leer", "ok Gut\nwerte ", 1, "Gut", 0, "", 0, 0},
        {"anhang_art_mit_blank", "ok\nwerte Dilo phosaurus|30|1", 1, "", 1, "Dilo phosaurus", 30, 1},
        {"anhang_vorzeichen", "ok\nwerte Rex|+5|-1", 1, "", 1, "Rex", 5, -1},
        // Auch ein ungültiger Anhang beendet die Nachricht.
        {"ungueltiger_anhang_beendet_nachricht", "nein\nwerte |x", 0, KEINE_ANTWORT, 0, "", 0, 0},
        {"erster_anhang_zaehlt", "ok A\nwerte Rex|10|1\nwerte Utah|20|3", 1, "A", 1, "Rex", 10, 1},
        // Ohne LF davor ist "werte " Teil der Nachricht.
        {"werte_ohne_lf", "ok werte Rex|1|2", 1, "werte Rex|1|2", 0, "", 0, 0},
        {"werte_ohne_blank", "ok Gut\nwerteRex|1|2", 1, "Gut\nwerteRex|1|2", 0, "", 0, 0},
        {"mehrzeilige_nachricht", "nein Erst\nZweite\nwerte Rex|1|2", 0, "Erst\nZweite", 1, "Rex", 1, 2},
        {"misserfolg_mit_anhang", "nein Voll\nwerte Rex|40|1", 0, "Voll", 1, "Rex", 40, 1},
        // sscanf wäre hier undefiniert; der Leser klemmt an die Grenzen von int32.
        {"anhang_zahlen_geklemmt", "ok\nwerte Rex|99999999999|-99999999999", 1, "", 1, "Rex", INT32_MAX, INT32_MIN},
        {"anhang_zahlen_grenzen", "ok\nwerte Rex|2147483647|-2147483648", 1, "", 1, "Rex", INT32_MAX, INT32_MIN},
    };
    for (const ErgebnisFall& f : faelle) {
        SCOPED_TRACE(f.name);
        LagerErgebnis e = ergebnis(f.antwort);
        EXPECT_EQ(e.erfolg, f.erfolg);
        // Reading the field as a C string also tests its terminating 0: without one, the 'Z' bytes
        // of the fill would follow the text and break the comparison.
        EXPECT_EQ(std::string(e.grund), f.grund);
        EXPECT_EQ(e.hatWerte, f.hatWerte);
        // Cases with hatWerte 0 expect an empty art and zeros here, so a half-read attachment such
        // as "Rex|viel|2" must not leave "Rex" behind.
        EXPECT_EQ(std::string(e.art), f.art);
        EXPECT_EQ(e.wachstum, f.wachstum);
        EXPECT_EQ(e.platz, f.platz);
    }
}

TEST(LagerErgebnis, NachrichtHoechstens255BytesAuchMittenImZeichen) {
    // 254 Bytes, dann "ä" (C3 A4): der Schnitt nach 255 Bytes trennt das Zeichen.
    const std::string nachricht = std::string(254, 'a') + "\xC3\xA4" + std::string(44, 'b');
    // 254 + 2 + 44 bytes. This pins the test text itself, so that byte 255 really is the first
    // half of the two-byte character.
    ASSERT_EQ(nachricht.size(), 300u);
    LagerErgebnis e = ergebnis("nein " + nachricht);
    EXPECT_EQ(e.erfolg, 0);
    // The limit counts bytes, not characters: 254 times 'a' plus the lone C3 make 255. Whoever
    // shows grund must expect an incomplete UTF-8 character at its end.
    EXPECT_EQ(std::string(e.grund), std::string(254, 'a') + "\xC3");
    // Der Anhang hinter einer langen Nachricht zählt trotzdem.
    e = ergebnis("ok " + nachricht + "\nwerte Rex|60|3");
    EXPECT_EQ(e.erfolg, 1);
    EXPECT_EQ(std::string(e.grund), std::string(254, 'a') + "\xC3");
    // The attachment starts behind byte 300 of the message, so it has to be searched in the full
    // answer and not in the shortened grund.
    EXPECT_EQ(e.hatWerte, 1);
    EXPECT_EQ(e.platz, 3);
    // Genau 255 Bytes bleiben ganz.
    e = ergebnis("ok " + std::string(255, 'c'));
    EXPECT_EQ(std::string(e.grund), std::string(255, 'c'));
}

// Species and message treat excess length differently: a message is cut, but a species of 64 bytes
// makes the whole attachment invalid, just as "%63[^|]|" would fail to match.
TEST(LagerErgebnis, ArtHoechstens63Bytes) {
    LagerErgebnis e = ergebnis("ok\nwerte " + std::string(63, 'r') + "|70|1");
    EXPECT_EQ(e.hatWerte, 1);
    EXPECT_EQ(std::string(e.art), std::string(63, 'r'));
    // Das 64. Byte steht dort, wo "|" kommen müsste: der Anhang zählt nicht.
    e = ergebnis("ok Gut\nwerte " + std::string(64, 'r') + "|70|1");
    EXPECT_EQ(e.hatWerte, 0);
    EXPECT_STREQ(e.art, "");
    // The rejected attachment still ends the message, so its text does not leak into grund.
    EXPECT_STREQ(e.grund, "Gut");
}

// Runs the attachment through the reader and through the sscanf pattern it imitates, and expects
// the same outcome. The pattern does not stop at line ends: "Rex\nmehr|1|2" has the species
// "Rex\nmehr", and "Rex|\n5|\n6" gives 5 and 6, because %d skips any white space first.
TEST(LagerErgebnis, AnhangWieSscanf) {
    const char* const anhaenge[] = {
        "Rex|50|2", "Rex|50", "Rex|50|", "Rex|", "Rex", "", "|1|2", " |1|2", "Rex| 50|\t2",
        "Rex|50 |2", "Rex|-|2", "Rex|+|2", "Rex|-7|+8x", "Rex|5a|9", "Rex||2", "A B C|1|2",
        "Rex\nmehr|1|2", "Rex|1|2|3", "Rex|0x10|2", "\n|1|2", "Rex|\n5|\n6",
    };
    for (const char* a : anhaenge) {
        SCOPED_TRACE(a);
        char art[64] = "";
        int w = 0, p = 0;
        // n tells how far the pattern got. "Rex|5a|9" reads 5, then finds 'a' instead of "|" and
        // stops with n = 2; "Rex|0x10|2" stops the same way after reading 0.
        int n = sscanf(a, "%63[^|]|%d|%d", art, &w, &p);
        LagerErgebnis e = ergebnis(std::string("ok\nwerte ") + a);
        // For the empty attachment sscanf returns EOF, which is negative, so the test must be n >=
        // 2 and not a check for non-zero.
        EXPECT_EQ(e.hatWerte, n >= 2 ? 1 : 0);
        if (n >= 2) {
            EXPECT_EQ(std::string(e.art), std::string(art));
            EXPECT_EQ(e.wachstum, w);
            EXPECT_EQ(e.platz, n == 3 ? p : 0);
        }
    }
}

// Calls the reader directly because ergebnis() takes a std::string, which must not be built from a
// null pointer. A null text has to give the same result as an empty one.
TEST(LagerErgebnis, OhneText) {
    LagerErgebnis e;
    lager_ergebnis_lesen(nullptr, &e);
    EXPECT_EQ(e.erfolg, 0);
    EXPECT_STREQ(e.grund, KEINE_ANTWORT);
    EXPECT_EQ(e.hatWerte, 0);
}

// ---------------------------------------------------------------- Ereignisse

TEST(LagerEreignisse, ErsterAbrufMitStartpunktUndDreiEreignissen) {
    const LagerEreignisse& e = ereignisse(
        "ok\n"
        "jetzt 57\n"
        "ereignis 55 stored 1 80 Carnotaurus\n"
        "ereignis 56 redeemed 2 40 Utahraptor\n"
        "ereignis 57 deleted 3 10 Dilophosaurus\n");
    EXPECT_EQ(e.ok, 1);
    EXPECT_EQ(e.startpunkt, 57);
    // ASSERT instead of EXPECT: with a wrong count the test must end here, because the loop below
    // would look at entries the reader did not fill.
    ASSERT_EQ(e.anzahl, 3);
    // The values follow the member order of LagerEreignis, which matches the order of the fields
    // in the line: id, kind, slot, growth, species. Reordering the struct would break this list.
    const LagerEreignis erwartet[] = {
        {55, "stored", 1, 80, "Carnotaurus"},
        {56, "redeemed", 2, 40, "Utahraptor"},
        {57, "deleted", 3, 10, "Dilophosaurus"},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(e.liste[i].id, erwartet[i].id);
        EXPECT_STREQ(e.liste[i].art, erwartet[i].art);
        EXPECT_EQ(e.liste[i].platz, erwartet[i].platz);
        EXPECT_EQ(e.liste[i].wachstum, erwartet[i].wachstum);
        EXPECT_STREQ(e.liste[i].spezies, erwartet[i].spezies);
    }
}

// One answer with the expected outcome. Only the ids are compared here; the other fields of an
// event have their own tests.
struct EreignisFall {
    const char* name;
    std::string antwort;
    int32_t ok;
    // Value of the last readable "jetzt" line, or 0 if there is none. A negative number is kept as
    // it is.
    int32_t startpunkt;
    std::vector<int32_t> ids;  // die gelisteten Ereignisse, in dieser Reihenfolge
};

// An unreadable line is skipped and reading goes on with the next one. Numbers outside int32 count
// as unreadable here, while the attachment and the menu clamp them: "ereignis 2147483648 ..." is
// dropped, and "jetzt 9" followed by "jetzt 2147483648" leaves 9. Text glued to a readable number
// does no harm in a "jetzt" line, so "jetzt 57abc" gives 57.
TEST(LagerEreignisse, ZeilenregelnUndStartpunkt) {
    const std::string e1 = "ereignis 61 stored 1 80 Rex\n";
    const EreignisFall faelle[] = {
        {"ok_allein", "ok", 1, 0, {}},
        {"nicht_ok", "nein\njetzt 57\n" + e1, 0, 0, {}},
        {"leer", "", 0, 0, {}},
        {"okay_zaehlt", "okay\njetzt 5\n" + e1, 1, 5, {61}},
        // Der Aufrufer filtert nach "seit"; der Leser listet beide in Antwortreihenfolge.
        {"60_dann_59", "ok\nereignis 60 stored 1 2 Rex\nereignis 59 stored 1 2 Rex\n", 1, 0, {60, 59}},
        {"vier_felder_fehlt", "ok\nereignis 61 stored 1 80\nereignis 61 stored 1 80 Rex\n", 1, 0, {61}},
        {"ohne_blank_kein_ereignis", "ok\nereignis61 stored 1 2 Rex\n", 1, 0, {}},
        {"tab_statt_blank", "ok\nereignis\t61 stored 1 2 Rex\n", 1, 0, {}},
        {"gross_kein_ereignis", "ok\nEreignis 61 stored 1 2 Rex\n", 1, 0, {}},
        {"id_keine_zahl", "ok\nereignis x stored 1 2 Rex\n", 1, 0, {}},
        {"platz_keine_zahl", "ok\nereignis 61 stored eins 2 Rex\n", 1, 0, {}},
        {"mehr_felder_egal", "ok\nereignis 61 stored 1 2 Rex und mehr\n", 1, 0, {61}},
        {"cr_am_ende", "ok\r\nereignis 61 stored 1 2 Rex\r\n", 1, 0, {61}},
        {"ohne_lf_am_ende", "ok\nereignis 61 stored 1 2 Rex", 1, 0, {61}},
        {"leere_zeilen", "ok\n\n\njetzt 7\n\nereignis 61 stored 1 2 Rex\n\n", 1, 7, {61}},
        {"id_int32_max", "ok\nereignis 2147483647 stored 1 2 Rex\n", 1, 0, {INT32_MAX}},
        {"id_int32_min", "ok\nereignis -2147483648 stored 1 2 Rex\n", 1, 0, {INT32_MIN}},
        // Außerhalb von int32: die Zeile ist kaputt, unter Linux wie unter Windows.
        {"id_zu_gross", "ok\nereignis 2147483648 stored 1 2 Rex\n", 1, 0, {}},
        {"id_zu_klein", "ok\nereignis -2147483649 stored 1 2 Rex\n", 1, 0, {}},
        {"id_riesig", "ok\nereignis 99999999999999999999999 stored 1 2 Rex\n", 1, 0, {}},
        {"jetzt_letzte_zaehlt", "ok\njetzt 10\njetzt 12\n", 1, 12, {}},
        {"jetzt_kaputt_bleibt", "ok\njetzt 10\njetzt x\n", 1, 10, {}},
        {"jetzt_negativ", "ok\njetzt -3\n", 1, -3, {}},
        {"jetzt_rest_egal", "ok\njetzt 57abc\n", 1, 57, {}},
        {"jetzt_zu_gross_bleibt", "ok\njetzt 9\njetzt 2147483648\n", 1, 9, {}},
        {"jetzt_ohne_blank", "ok\njetzt57\n", 1, 0, {}},
        // Der Rest der ersten Zeile zählt nicht.
        {"erste_zeile_ignoriert", "ok jetzt 5\n", 1, 0, {}},
    };
    for (const EreignisFall& f : faelle) {
        SCOPED_TRACE(f.name);
        const LagerEreignisse& e = ereignisse(f.antwort);
        EXPECT_EQ(e.ok, f.ok);
        EXPECT_EQ(e.startpunkt, f.startpunkt);
        // Must hold before the loop below, which uses the expected length to index the list.
        ASSERT_EQ(e.anzahl, (int32_t)f.ids.size());
        for (size_t i = 0; i < f.ids.size(); ++i) EXPECT_EQ(e.liste[i].id, f.ids[i]);
    }
}

// The two texts of an event react differently to excess length. The species is the last field, so
// it is simply cut. Letters left over from the kind are read as the next field, which must be a
// number, so the line is lost.
TEST(LagerEreignisse, FelderUndIhreGrenzen) {
    // Art höchstens 15, Spezies höchstens 63 Bytes: wie "%15s" und "%63s" abgeschnitten.
    const LagerEreignisse& e = ereignisse("ok\nereignis 7 stored 2 33 " + std::string(70, 's') + "\n");
    ASSERT_EQ(e.anzahl, 1);
    EXPECT_EQ(std::string(e.liste[0].spezies), std::string(63, 's'));
    EXPECT_EQ(e.liste[0].platz, 2);
    // Last check that may use e: the next call to ereignisse() refills the same static object.
    EXPECT_EQ(e.liste[0].wachstum, 33);
    // Eine Art aus 16 Buchstaben: der 16. steht dort, wo der Platz kommen müsste.
    EXPECT_EQ(ereignisse("ok\nereignis 7 abcdefghijklmnop 2 33 Rex\n").anzahl, 0);
    // Nur die ersten 255 Bytes einer Zeile zählen; die Spezies dahinter fehlt.
    std::string lang = "ereignis 8 stored 1 2" + std::string(240, ' ') + "Rex\n";
    // "ereignis 8 stored 1 2" has 21 bytes, and 240 blanks follow, so "Rex" starts at byte 262.
    // The first 255 bytes therefore hold only four of the five fields.
    ASSERT_GT(lang.size(), 256u);
    const LagerEreignisse& l = ereignisse("ok\n" + lang + "ereignis 9 stored 1 2 Utah\n");
    ASSERT_EQ(l.anzahl, 1);
    // The long line is dropped as a whole and reading resumes behind its LF, so event 9 is the
    // only one listed.
    EXPECT_EQ(l.liste[0].id, 9);
}

// When the list is full, further events are dropped and the earlier ones stay: of the ids 1 to
// 130, 129 and 130 are missing.
TEST(LagerEreignisse, Hoechstens128InDerListe) {
    std::string text = "ok\n";
    for (int i = 1; i <= 130; ++i) text += "ereignis " + std::to_string(i) + " stored 1 2 Rex\n";
    const LagerEreignisse& e = ereignisse(text);
    ASSERT_EQ(e.anzahl, LAGER_EREIGNISSE_MAX);
    EXPECT_EQ(e.liste[0].id, 1);
    // Ties LAGER_EREIGNISSE_MAX to 128. If the constant changes, this id and the 130 lines above
    // have to change with it.
    EXPECT_EQ(e.liste[LAGER_EREIGNISSE_MAX - 1].id, 128);
}

// Compares the reader with sscanf on lines where fields touch each other. "61stored 1 80 Rex" is
// valid, since a blank in the pattern also matches nothing. "61 stored 1 80x Rex" is valid with
// the species "x". In "61 abcdefghijklmno12 4 5" the kind ends after 15 letters, so 12 is the
// slot, 4 the growth and "5" the species.
TEST(LagerEreignisse, EreigniszeileWieSscanf) {
    const char* const zeilen[] = {
        "61 stored 1 80 Rex", "61 stored 1 80", "61   stored\t1  80 \tRex", "+61 stored -1 +80 Rex",
        "61 stored 1 80 Rex extra", "61stored 1 80 Rex", "61 stored 1x 80 Rex", "61 stored 1 80x Rex",
        "abcdef", "", " ", "-", "- 5 a 1 1 a", "61 abcdefghijklmno12 4 5", "61 abcdefghijklmnop 4 5 Rex",
        "61 stored 1 80 \r", "61 stored 1 80 Rex\r", "0 a 0 0 b", "-2147483648 a 1 1 b",
        // Nach der Id nichts mehr: schon die Art fehlt.
        "61", "61 \t",
    };
    for (const char* z : zeilen) {
        SCOPED_TRACE(z);
        // long because the pattern uses %ld. The ids in the table fit into int32, so the result is
        // the same where long has 32 bits and where it has 64.
        long id = 0;
        char art[16] = "", spezies[64] = "";
        int platz = 0, wachstum = 0;
        // Only all five conversions make an event. "61 stored 1 80 \r" reaches four, because the
        // CR counts as white space and leaves no species.
        bool erwartet = sscanf(z, "%ld %15s %d %d %63s", &id, art, &platz, &wachstum, spezies) == 5;
        const LagerEreignisse& e = ereignisse(std::string("ok\nereignis ") + z + "\n");
        ASSERT_EQ(e.anzahl, erwartet ? 1 : 0);
        if (erwartet) {
            EXPECT_EQ((long)e.liste[0].id, id);
            EXPECT_STREQ(e.liste[0].art, art);
            EXPECT_EQ(e.liste[0].platz, platz);
            EXPECT_EQ(e.liste[0].wachstum, wachstum);
            EXPECT_STREQ(e.liste[0].spezies, spezies);
        }
    }
}

// ---------------------------------------------------------------- Menüdaten

TEST(LagerMenu, VollstaendigeAntwort) {
    const LagerMenuDaten& m = menu(
        "ok\n"
        "figur Carnotaurus|75|90|1|\n"
        "platz 1|Utahraptor|50|eingeparkt|0|Du spielst gerade kein Utahraptor\n"
        "platz 2|-|0|leer|0|\n");
    EXPECT_EQ(m.ok, 1);
    ASSERT_EQ(m.hatFigur, 1);
    EXPECT_STREQ(m.figurArt, "Carnotaurus");
    EXPECT_EQ(m.figurWachstum, 75);
    EXPECT_EQ(m.figurLeben, 90);
    EXPECT_EQ(m.einparkenMoeglich, 1);
    EXPECT_STREQ(m.einparkenGrund, "");
    // A slot marked "leer" is an entry like the others and counts towards anzahl.
    ASSERT_EQ(m.anzahl, 2);
    EXPECT_EQ(m.plaetze[0].nr, 1);
    EXPECT_STREQ(m.plaetze[0].art, "Utahraptor");
    EXPECT_EQ(m.plaetze[0].wachstum, 50);
    EXPECT_STREQ(m.plaetze[0].zustand, "eingeparkt");
    EXPECT_EQ(m.plaetze[0].rausholbar, 0);
    EXPECT_STREQ(m.plaetze[0].grund, "Du spielst gerade kein Utahraptor");
    EXPECT_EQ(m.plaetze[1].nr, 2);
    // The "-" of an empty slot is passed on as text and not turned into an empty string.
    EXPECT_STREQ(m.plaetze[1].art, "-");
    EXPECT_STREQ(m.plaetze[1].zustand, "leer");
    EXPECT_STREQ(m.plaetze[1].grund, "");
}

// Expected figure fields for the lines behind "ok\n". With hatFigur 0 the other values are
// expected empty or 0.
struct FigurFall {
    const char* name;
    std::string zeilen;  // hinter "ok\n"
    int32_t hatFigur;
    std::string art;
    int32_t wachstum, leben, moeglich;
    std::string grund;
};

// The line needs four "|". The fifth field takes everything behind the fourth, including further
// strokes and a CR. Empty fields are allowed, so "figur ||||" is a figure with an empty species
// and zeros. A later valid line replaces an earlier one, but a broken line such as "figur
// Kaputt|5" leaves the earlier figure in place. Texts that are too long are cut, not rejected.
TEST(LagerMenu, Figurzeile) {
    const FigurFall faelle[] = {
        {"blanks_in_art_und_grund", "figur Dilo phosaurus|75|90|0|Zu schwer verletzt (unter 50 %)\n", 1,
         "Dilo phosaurus", 75, 90, 0, "Zu schwer verletzt (unter 50 %)"},
        {"drei_striche_fehlt", "figur Rex|75|90|1\n", 0, "", 0, 0, 0, ""},
        {"ohne_figurzeile", "platz 1|Rex|1|leer|0|\n", 0, "", 0, 0, 0, ""},
        {"ohne_blank", "figurRex|1|2|1|x\n", 0, "", 0, 0, 0, ""},
        {"weitere_striche_im_grund", "figur Rex|1|2|0|a|b\n", 1, "Rex", 1, 2, 0, "a|b"},
        {"leere_felder", "figur ||||\n", 1, "", 0, 0, 0, ""},
        {"cr_bleibt_im_grund", "figur Rex|1|2|0|Grund\r\n", 1, "Rex", 1, 2, 0, "Grund\r"},
        {"blank_am_anfang_bleibt", "figur  Rex |1|2|0| x \n", 1, " Rex ", 1, 2, 0, " x "},
        {"letzte_gueltige_zaehlt", "figur Rex|1|2|1|\nfigur Utah|3|4|0|nein\nfigur Kaputt|5\n", 1, "Utah", 3, 4, 0,
         "nein"},
        {"art_auf_31_bytes", "figur " + std::string(40, 'a') + "|1|2|1|\n", 1, std::string(31, 'a'), 1, 2, 1, ""},
        // Genau so lang wie das Feld und ein Byte mehr: auch dann 31 Bytes und die 0.
        {"art_von_32_bytes", "figur " + std::string(32, 'a') + "|1|2|1|\n", 1, std::string(31, 'a'), 1, 2, 1, ""},
        {"art_von_33_bytes", "figur " + std::string(33, 'a') + "|1|2|1|\n", 1, std::string(31, 'a'), 1, 2, 1, ""},
        {"grund_auf_111_bytes", "figur Rex|1|2|0|" + std::string(150, 'g') + "\n", 1, "Rex", 1, 2, 0,
         std::string(111, 'g')},
        // Der vierte Strich hinter Byte 255 ist nicht mehr in der Zeile.
        {"striche_hinter_255", "figur " + std::string(250, 'a') + "|1|2|1|\n", 0, "", 0, 0, 0, ""},
    };
    for (const FigurFall& f : faelle) {
        SCOPED_TRACE(f.name);
        const LagerMenuDaten& m = menu("ok\n" + f.zeilen);
        EXPECT_EQ(m.ok, 1);
        EXPECT_EQ(m.hatFigur, f.hatFigur);
        // For a rejected line this must be empty, so the reader may not store the species before
        // it knows that all four strokes are there.
        EXPECT_EQ(std::string(m.figurArt), f.art);
        EXPECT_EQ(m.figurWachstum, f.wachstum);
        EXPECT_EQ(m.figurLeben, f.leben);
        EXPECT_EQ(m.einparkenMoeglich, f.moeglich);
        EXPECT_EQ(std::string(m.einparkenGrund), f.grund);
    }
}

// Menu numbers are more lenient than event numbers: text without a number gives 0, and the line
// still counts. Leading blanks and one sign are accepted, and reading ends at the first other
// character, so "+12abc" gives 12 and "5 6" gives 5. A tab is not skipped, unlike in the
// attachment.
TEST(LagerMenu, ZahlenInFeldern) {
    struct Fall {
        const char* feld;
        int32_t wert;
    } faelle[] = {
        {"75", 75}, {"  75", 75}, {"+12abc", 12}, {"-5", -5}, {"", 0}, {"x7", 0}, {"  -", 0}, {"5 6", 5},
        {"007", 7}, {"\t5", 0},  // nur Blanks vor der Zahl
        {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
        {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN},  // geklemmt statt übergelaufen
        {"123456789012345678901234567890", INT32_MAX},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.feld);
        const std::string z = f.feld;
        // Puts the same text into all six number fields, for example "figur Rex|-5|-5|-5|" and
        // "platz -5|Rex|-5|leer|-5|", so that one table covers both kinds of line.
        const LagerMenuDaten& m = menu("ok\nfigur Rex|" + z + "|" + z + "|" + z + "|\nplatz " + z + "|Rex|" + z +
                                       "|leer|" + z + "|\n");
        ASSERT_EQ(m.hatFigur, 1);
        EXPECT_EQ(m.figurWachstum, f.wert);
        EXPECT_EQ(m.figurLeben, f.wert);
        // The flag is handed on as the number that was read and not reduced to 0 or 1; "75" gives
        // 75 here and in rausholbar.
        EXPECT_EQ(m.einparkenMoeglich, f.wert);
        ASSERT_EQ(m.anzahl, 1);
        // The slot number is not checked for range either: an empty field gives a slot with the
        // number 0.
        EXPECT_EQ(m.plaetze[0].nr, f.wert);
        EXPECT_EQ(m.plaetze[0].wachstum, f.wert);
        EXPECT_EQ(m.plaetze[0].rausholbar, f.wert);
    }
}

struct LeserPlatzFall {
    const char* name;
    std::string zeilen;  // hinter "ok\n"
    std::vector<int32_t> nrn;  // die gelesenen Plätze, in dieser Reihenfolge
};

// At most three slots are kept, in the order of the answer and not sorted by number. A slot line
// needs five "|". Broken lines take up no place: with slot 1 and "platz x" broken, the slots 2, 3
// and 4 are listed and only 5 is dropped.
TEST(LagerMenu, Platzzeilen) {
    const LeserPlatzFall faelle[] = {
        {"ok_allein", "", {}},
        {"vier_gueltige_nur_drei", "platz 3|A|1|eingeparkt|1|\nplatz 1|B|2|leer|0|\nplatz 2|C|3|leer|0|\n"
                                   "platz 9|D|4|leer|0|\n",
         {3, 1, 2}},
        {"vier_striche_uebersprungen", "platz 1|A|1|eingeparkt|1\nplatz 2|B|2|leer|0|\n", {2}},
        {"kaputte_zaehlen_nicht_mit", "platz 1|A\nplatz 2|B|1|leer|0|\nplatz x\nplatz 3|C|1|leer|0|\n"
                                      "platz 4|D|1|leer|0|\nplatz 5|E|1|leer|0|\n",
         {2, 3, 4}},
        {"ohne_blank", "platz1|A|1|leer|0|\n", {}},
        {"andere_zeilen_egal", "hallo\nplatz 1|A|1|leer|0|\n\nfigur x\n", {1}},
        {"ohne_lf_am_ende", "platz 1|A|1|leer|0|g", {1}},
    };
    for (const LeserPlatzFall& f : faelle) {
        SCOPED_TRACE(f.name);
        const LagerMenuDaten& m = menu("ok\n" + f.zeilen);
        EXPECT_EQ(m.ok, 1);
        ASSERT_EQ(m.anzahl, (int32_t)f.nrn.size());
        for (size_t i = 0; i < f.nrn.size(); ++i) EXPECT_EQ(m.plaetze[i].nr, f.nrn[i]);
    }
}

// The first line has 225 bytes and stays below the line limit of 255, so the cuts to 31, 15 and
// 111 bytes come from the fields themselves.
TEST(LagerMenu, PlatzTexteUndIhreGrenzen) {
    const LagerMenuDaten& m =
        menu("ok\nplatz 2|" + std::string(40, 'a') + "|60|" + std::string(20, 'z') + "|1|" + std::string(150, 'g') +
             "\nplatz 3|Dilo phosaurus|5|eingeparkt|0|Grund mit | Strich\r\n");
    ASSERT_EQ(m.anzahl, 2);
    EXPECT_EQ(std::string(m.plaetze[0].art), std::string(31, 'a'));
    EXPECT_EQ(std::string(m.plaetze[0].zustand), std::string(15, 'z'));
    EXPECT_EQ(std::string(m.plaetze[0].grund), std::string(111, 'g'));
    EXPECT_EQ(m.plaetze[0].wachstum, 60);
    EXPECT_EQ(m.plaetze[0].rausholbar, 1);
    EXPECT_STREQ(m.plaetze[1].art, "Dilo phosaurus");
    EXPECT_STREQ(m.plaetze[1].zustand, "eingeparkt");
    // The last field runs to the LF, so further strokes and the CR stay in it. In event lines the
    // CR vanishes, because there it counts as white space.
    EXPECT_STREQ(m.plaetze[1].grund, "Grund mit | Strich\r");
}

// Without "ok" at the very first byte nothing behind it is read, however valid the lines are. A
// leading blank is enough to fail, and so is the single byte "o".
TEST(LagerMenu, OhneOkBleibtAllesLeer) {
    for (const char* text : {"", "nein\nfigur Rex|1|2|1|\nplatz 1|A|1|leer|0|\n", "o", " ok\nplatz 1|A|1|leer|0|\n"}) {
        SCOPED_TRACE(text);
        const LagerMenuDaten& m = menu(text);
        EXPECT_EQ(m.ok, 0);
        EXPECT_EQ(m.hatFigur, 0);
        EXPECT_EQ(m.anzahl, 0);
        // The text must be emptied as well, because callers of menu() start from a buffer full of
        // 'Z'.
        EXPECT_STREQ(m.figurArt, "");
    }
    // As with actions and events, only the first two bytes decide, so "okay" counts as "ok".
    const LagerMenuDaten& m = menu("okay\nplatz 1|A|1|leer|0|\n");
    EXPECT_EQ(m.ok, 1);
    EXPECT_EQ(m.anzahl, 1);
}

// ---------------------------------------------------------------- Punkte

struct LeserPunkteFall {
    const char* name;
    std::string antwort;
    // Expected return value: 1 if both numbers were read, otherwise 0.
    int ergebnis;
    int32_t stand, rest;
    // Expected rank after each "_" has become a blank. Empty if the answer ends after the two
    // numbers.
    std::string rang;
};

// Stricter than the other readers about what follows the status word: "ok120 45 X" is rejected.
// Both numbers are required, the rank is optional. White space of any kind separates the fields,
// even an LF, so "ok   7\t8\n Rang_" gives 7, 8 and "Rang ". The rank is a single word, cut to 47
// bytes.
TEST(LagerPunkte, Antworten) {
    const LeserPunkteFall faelle[] = {
        {"drei_felder", "ok 120 45 Top_Jaeger", 1, 120, 45, "Top Jaeger"},
        {"zwei_zahlen_rang_leer", "ok 120 45", 1, 120, 45, ""},
        {"zwei_zahlen_lf", "ok 120 45\n", 1, 120, 45, ""},
        {"ohne_blank_nach_ok", "ok120 45 X", 0, 0, 0, ""},
        {"eine_zahl", "ok 120", 0, 0, 0, ""},
        {"zweite_keine_zahl", "ok 120 x", 0, 0, 0, ""},
        {"nein", "nein 1 2 X", 0, 0, 0, ""},
        {"leer", "", 0, 0, 0, ""},
        {"nur_ok", "ok", 0, 0, 0, ""},
        {"gross_ok", "OK 1 2", 0, 0, 0, ""},
        {"weissraum", "ok   7\t8\n Rang_", 1, 7, 8, "Rang "},
        {"vorzeichen_und_striche", "ok -3 +4 __", 1, -3, 4, "  "},
        {"nur_erstes_wort", "ok 1 2 Standard extra", 1, 1, 2, "Standard"},
        {"rang_auf_47_bytes", "ok 1 2 " + std::string(60, 'r'), 1, 1, 2, std::string(47, 'r')},
        {"zahl_mit_rest", "ok 5x 6", 0, 0, 0, ""},
        {"zahlen_geklemmt", "ok 99999999999 -99999999999", 1, INT32_MAX, INT32_MIN, ""},
    };
    for (const LeserPunkteFall& f : faelle) {
        SCOPED_TRACE(f.name);
        // -77 is not an expected value in the table, so it shows whether the function wrote to the
        // variable.
        int32_t stand = -77, rest = -77;
        char rang[PUNKTE_RANG_GROESSE];
        memset(rang, 'q', sizeof rang);
        // The fill needs a terminating 0 so that the buffer can be copied as a string now and
        // compared after the call.
        rang[sizeof rang - 1] = 0;
        const std::string unberuehrt = rang;
        int r = punkte_lesen(f.antwort.c_str(), &stand, &rest, rang);
        EXPECT_EQ(r, f.ergebnis);
        // Branches on the expected result and not on r, so a wrong return value can't choose the
        // easier checks.
        if (f.ergebnis) {
            EXPECT_EQ(stand, f.stand);
            EXPECT_EQ(rest, f.rest);
            EXPECT_EQ(std::string(rang), f.rang);
        } else {  // nichts geschrieben
            EXPECT_EQ(stand, -77);
            EXPECT_EQ(rest, -77);
            EXPECT_EQ(std::string(rang), unberuehrt);
        }
    }
}

// The table holds the part behind "ok ". "1 2x" gives the rank "x", because the word may follow
// the number directly, while "1x2 3" fails at the second number and counts as unreadable.
TEST(LagerPunkte, WieSscanf) {
    const char* const reste[] = {
        "120 45 Top_Jaeger", "120 45", "120", "", " ", "1 2 ", "  1\t\t2\r\nRang", "-1 -2 -", "+1 +2 +",
        "1x2 3", "1 2x", "a 1 2", "- 1 2", "0 0 _", "1 2 3 4", "1\n2\n3",
    };
    for (const char* r : reste) {
        SCOPED_TRACE(r);
        int s = 0, t = 0;
        char wort[48] = "";
        int n = sscanf(r, "%d %d %47s", &s, &t, wort);
        // sscanf leaves the underscores in place, so they are replaced here before the comparison;
        // "0 0 _" then expects a rank of one blank.
        for (char* c = wort; *c; ++c) {
            if (*c == '_') *c = ' ';
        }
        int32_t stand = 0, rest = 0;
        char rang[PUNKTE_RANG_GROESSE] = "";
        int ergebnis = punkte_lesen((std::string("ok ") + r).c_str(), &stand, &rest, rang);
        // An empty rest makes sscanf return EOF, and "120" returns 1; both must give 0 here.
        ASSERT_EQ(ergebnis, n >= 2 ? 1 : 0);
        if (n >= 2) {
            EXPECT_EQ(stand, s);
            EXPECT_EQ(rest, t);
            // With only two numbers the rank has to be an empty string; its absence is not an
            // error.
            EXPECT_STREQ(rang, n == 3 ? wort : "");
        }
    }
}
