// Win32-Backend, Netz: was ein Faden des Plugins für seine Anfragen hält.
#pragma once

// Am Anfang eines Fadens, den plattform_faden_starten anlegt: ab jetzt behält er
// das Ereignis, auf das er beim Warten auf seine Sockel schläft, bis er endet.
void win32_netz_faden_beginn();
// Als Letztes vor dem Ende dieses Fadens: schließt seine offen gebliebene
// Verbindung und dann sein Ereignis.
void win32_netz_faden_ende();
