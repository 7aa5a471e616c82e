// Fristen auf dem 32-Bit-Tickzähler.
#pragma once

#include <stdint.h>

// Eine Frist ist fällig, wenn jetzt − frist (32 Bit, vorzeichenbehaftet gelesen)
// null oder positiv ist; so bleibt der Vergleich über den Überlauf hinweg richtig.
inline int frist_faellig(uint32_t jetzt, uint32_t frist) {
    return static_cast<int32_t>(jetzt - frist) >= 0;
}
