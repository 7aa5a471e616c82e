// Tests des Testhosts selbst, ohne Plugin: die Tafel wird wie vom Plugin als Wert
// entgegengenommen und jede Funktion über ihren Platz gerufen.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/testhost.h"

namespace {

using testhost::anyID;
using testhost::uint64;
using testhost::Verhalten;

// Drives the test host as a plugin would and checks what it answers, records and counts.
// tafel_holen catches the function table by value in gefangen, and als casts one slot to the
// signature a test calls. welt and welt_eins fill the host's model with connections and clients.
// Results are then read both through the slots and through the testhost queries. The host keeps
// its state between calls, so both fixtures reset it first and set the model afterwards. Calls
// that are held back run on their own threads and must be released before they are joined.
struct Vek {
    float x, y, z;
};

struct Tafel {
    void* platz[230];
};
// 230 pointers of 8 bytes give 1840, so this holds only on a 64-bit target. The table travels by
// value, so a struct of another size would not match what the host passes.
static_assert(sizeof(Tafel) == 1840, "230 Zeiger");

Tafel gefangen;

// Steht an der Stelle von ts3plugin_setFunctionPointers: nimmt die Tafel als Wert.
void tafel_fangen(Tafel t) { gefangen = t; }

// Passes the host a set of exports in which only setFunctionPointers is filled in, and returns the
// copy that tafel_fangen stored. A behaviour of fehlt has to be set before this call, because a
// table already copied does not change any more.
Tafel tafel_holen() {
    // Without the fill, a slot the host skipped would still be null from static initialisation or
    // hold a pointer from an earlier test, and the checks for empty slots would prove little.
    std::memset(&gefangen, 0xAB, sizeof gefangen);
    testhost::Exporte e;
    e.setFunctionPointers = reinterpret_cast<void*>(&tafel_fangen);
    testhost::tafel_uebergeben(e);
    return gefangen;
}

// The cast checks nothing: F must be the exact signature of the function in that slot, and the
// slot must not be null when the result is called.
template <typename F>
F als(const Tafel& t, int platz) {
    return reinterpret_cast<F>(t.platz[platz]);
}

// Die Plätze der Client-ABI, hier unabhängig von der Datendatei des Hosts notiert.
struct AbiPlatz {
    const char* glied;
    int platz;
};
// Used in both directions: the slots listed here must be filled, and the slots not listed must be
// null. A new host function therefore needs an entry here as well.
const AbiPlatz ABI[] = {
    {"freeMemory", 5},
    {"logMessage", 6},
    {"systemset3DListenerAttributes", 42},
    {"systemset3DSettings", 44},
    {"channelset3DAttributes", 45},
    {"getClientID", 73},
    {"getClientSelfVariableAsString", 75},
    {"getClientVariableAsString", 81},
    {"getClientList", 82},
    {"getChannelOfClient", 83},
    {"getChannelClientList", 94},
    {"getConnectionStatus", 101},
    {"getCurrentServerConnectionHandlerID", 183},
    {"printMessageToCurrentTab", 185},
};

// These signatures are the test's own statement of the ABI. A wrong parameter here would not fail
// to compile but would call the function with mismatched arguments.
typedef unsigned int (*FreeMemory)(void*);
typedef unsigned int (*LogMessage)(const char*, int, const char*, uint64);
typedef unsigned int (*Listener3D)(uint64, const Vek*, const Vek*, const Vek*);
typedef unsigned int (*Settings3D)(uint64, float, float);
typedef unsigned int (*Channel3D)(uint64, anyID, const Vek*);
typedef unsigned int (*GetClientID)(uint64, anyID*);
// The text arrives through the last pointer as a block that the caller has to give back through
// slot 5.
typedef unsigned int (*SelbstText)(uint64, size_t, char**);
typedef unsigned int (*ClientText)(uint64, anyID, size_t, char**);
// The list arrives as an array ended by 0, also to be given back through slot 5.
typedef unsigned int (*ClientListe)(uint64, anyID**);
typedef unsigned int (*KanalVon)(uint64, anyID, uint64*);
typedef unsigned int (*KanalListe)(uint64, uint64, anyID**);
typedef unsigned int (*Status)(uint64, int*);
typedef uint64 (*Aktuell)();
typedef void (*Drucken)(const char*);

const uint64 VB = 3;

// Eine Verbindung: eigener Client 11 und 12 in Kanal 100, 13 und 14 in Kanal 200;
// eine zweite Verbindung mit Client 21, damit Listen nicht über Verbindungen mischen.
void welt() {
    testhost::Verbindung v;
    v.id = VB;
    v.status = 4;
    v.eigeneId = 11;
    v.clients = {{11, "eigen=", 100}, {12, "zwoelf=", 100}, {13, "dreizehn=", 200},
                 {14, "vierzehn=", 200}};
    testhost::Verbindung w;
    w.id = 9;
    w.status = 2;
    w.eigeneId = 21;
    // Client 21 sits in a channel that is numbered 100 as well. A lookup by channel alone would
    // return 11, 12 and 21 instead of 11 and 12.
    w.clients = {{21, "anders=", 100}};
    // The second argument is the current connection, the one slot 183 reports.
    testhost::welt_setzen({v, w}, VB);
}

// Collects the ids in front of the first 0, so {11, 12, 0} gives two and {0} gives none. The
// pointer must not be null and the 0 must be there, as nothing else ends the loop.
std::vector<anyID> bis_null(const anyID* liste) {
    std::vector<anyID> ids;
    for (int i = 0; liste[i] != 0; ++i) ids.push_back(liste[i]);
    return ids;
}

class TesthostSelbst : public ::testing::Test {
protected:
    // The reset has to come first, since it empties the model that welt fills.
    void SetUp() override {
        testhost::zuruecksetzen();
        welt();
    }
    void TearDown() override { testhost::zuruecksetzen(); }
};

// ---- die Tafel

TEST_F(TesthostSelbst, DatendateiNenntDiePlaetzeDerAbi) {
    for (const AbiPlatz& p : ABI) EXPECT_EQ(testhost::platz_von(p.glied), p.platz) << p.glied;
    // A name the data file does not list gives -1, which cannot be mistaken for a slot.
    EXPECT_EQ(testhost::platz_von("getClientName"), -1);
}

TEST_F(TesthostSelbst, NurDie14PlaetzeSindBelegt) {
    Tafel t = tafel_holen();
    std::set<int> belegt;
    for (const AbiPlatz& p : ABI) belegt.insert(p.platz);
    // Walks the whole table, not just the known slots, so a function placed one slot too far fails
    // twice: at its own slot and at the one it landed in.
    for (int i = 0; i < 230; ++i) {
        if (belegt.count(i))
            EXPECT_NE(t.platz[i], nullptr) << "Platz " << i;
        else
            EXPECT_EQ(t.platz[i], nullptr) << "Platz " << i;
    }
}

TEST_F(TesthostSelbst, Platz73IstGetClientIdUnd74IstLeer) {
    Tafel t = tafel_holen();
    // ASSERT rather than EXPECT, because the next call would otherwise jump through a null
    // pointer.
    ASSERT_NE(t.platz[73], nullptr);
    anyID id = 0;
    EXPECT_EQ(als<GetClientID>(t, 73)(VB, &id), 0u);
    EXPECT_EQ(id, 11);
    EXPECT_EQ(t.platz[74], nullptr);
}

// Jeder Platz ruft die Funktion, deren Namen er laut Client-ABI trägt: der letzte
// aufgezeichnete Aufruf muss dieses Glied nennen.
TEST_F(TesthostSelbst, JederPlatzRuftSeinGlied) {
    Tafel t = tafel_holen();
    Vek v{1, 2, 3};
    char* text = nullptr;
    anyID* liste = nullptr;
    anyID id = 0;
    uint64 kanal = 0;
    int status = 0;
    // The names are written out again beside the slot numbers, so each case pairs the expected
    // name with a real call. The results are of no interest here, only what the host records.
    const std::vector<std::pair<const char*, std::function<void()>>> faelle = {
        {"freeMemory", [&] { als<FreeMemory>(t, 5)(nullptr); }},
        {"logMessage", [&] { als<LogMessage>(t, 6)("x", 4, "k", 0); }},
        {"systemset3DListenerAttributes", [&] { als<Listener3D>(t, 42)(VB, &v, &v, &v); }},
        {"systemset3DSettings", [&] { als<Settings3D>(t, 44)(VB, 1, 1); }},
        {"channelset3DAttributes", [&] { als<Channel3D>(t, 45)(VB, 12, &v); }},
        {"getClientID", [&] { als<GetClientID>(t, 73)(VB, &id); }},
        {"getClientSelfVariableAsString", [&] { als<SelbstText>(t, 75)(VB, 0, &text); }},
        {"getClientVariableAsString", [&] { als<ClientText>(t, 81)(VB, 12, 0, &text); }},
        {"getClientList", [&] { als<ClientListe>(t, 82)(VB, &liste); }},
        {"getChannelOfClient", [&] { als<KanalVon>(t, 83)(VB, 12, &kanal); }},
        {"getChannelClientList", [&] { als<KanalListe>(t, 94)(VB, 100, &liste); }},
        {"getConnectionStatus", [&] { als<Status>(t, 101)(VB, &status); }},
        {"getCurrentServerConnectionHandlerID", [&] { als<Aktuell>(t, 183)(); }},
        {"printMessageToCurrentTab", [&] { als<Drucken>(t, 185)("x"); }},
    };
    // All slots are checked before the first call, so that a missing function ends the test with
    // its name instead of a crash.
    for (const AbiPlatz& p : ABI) ASSERT_NE(t.platz[p.platz], nullptr) << p.glied;
    for (const auto& fall : faelle) {
        fall.second();
        // The log grows with each call, and only its last entry belongs to this case. Two swapped
        // slots would show the other name there.
        std::vector<testhost::Aufruf> a = testhost::aufrufe();
        ASSERT_FALSE(a.empty()) << fall.first;
        EXPECT_EQ(a.back().glied, fall.first);
    }
}

TEST_F(TesthostSelbst, FehlendesGliedIstNullDieAnderenBleiben) {
    // Set before the table is fetched, because a missing function shows only as a null in the
    // table handed over.
    testhost::verhalten_setzen("logMessage", Verhalten::fehlt);
    testhost::verhalten_setzen("getChannelClientList", Verhalten::fehlt);
    Tafel t = tafel_holen();
    EXPECT_EQ(t.platz[6], nullptr);
    EXPECT_EQ(t.platz[94], nullptr);
    // Slot 5 lies directly beside the missing 6, so an error that cleared a neighbour would be
    // seen.
    EXPECT_NE(t.platz[5], nullptr);
    EXPECT_NE(t.platz[185], nullptr);
    EXPECT_NE(t.platz[73], nullptr);
}

// ---- das Modell

TEST_F(TesthostSelbst, KanalListeEnthaeltNurDiesenKanalUndEndetMitNull) {
    Tafel t = tafel_holen();
    struct Fall {
        uint64 kanal;
        std::vector<anyID> erwartet;
    };
    // Channel 300 has no clients. The call must still succeed and deliver a list, one that holds
    // just the closing 0, and not a null pointer.
    const Fall faelle[] = {{100, {11, 12}}, {200, {13, 14}}, {300, {}}};
    for (const Fall& f : faelle) {
        anyID* liste = nullptr;
        ASSERT_EQ(als<KanalListe>(t, 94)(VB, f.kanal, &liste), 0u);
        ASSERT_NE(liste, nullptr);
        std::vector<anyID> ids = bis_null(liste);
        // A multiset leaves the order of the list open but still notices an id that appears twice.
        std::multiset<anyID> gesehen(ids.begin(), ids.end());
        EXPECT_EQ(gesehen, std::multiset<anyID>(f.erwartet.begin(), f.erwartet.end()))
            << "Kanal " << f.kanal;
        als<FreeMemory>(t, 5)(liste);
    }
    EXPECT_EQ(testhost::offene_bloecke(), 0);
}

TEST_F(TesthostSelbst, KanalwechselAendertDieKanalListe) {
    Tafel t = tafel_holen();
    // Client 13 moves from 200 to 100 after the table was fetched, so the functions must read the
    // model at the time of the call.
    testhost::kanal_setzen(VB, 13, 100);
    anyID* liste = nullptr;
    ASSERT_EQ(als<KanalListe>(t, 94)(VB, 100, &liste), 0u);
    std::vector<anyID> ids = bis_null(liste);
    EXPECT_EQ(std::multiset<anyID>(ids.begin(), ids.end()), (std::multiset<anyID>{11, 12, 13}));
    als<FreeMemory>(t, 5)(liste);
    uint64 kanal = 0;
    // The same move seen from the other side: the client's channel must agree with the channel's
    // list.
    EXPECT_EQ(als<KanalVon>(t, 83)(VB, 13, &kanal), 0u);
    EXPECT_EQ(kanal, 100u);
}

TEST_F(TesthostSelbst, ClientListeHatAlleClientsDerVerbindung) {
    Tafel t = tafel_holen();
    anyID* liste = nullptr;
    ASSERT_EQ(als<ClientListe>(t, 82)(VB, &liste), 0u);
    std::vector<anyID> ids = bis_null(liste);
    // Clients of both channels are expected, but not 21, which belongs to connection 9.
    EXPECT_EQ(std::multiset<anyID>(ids.begin(), ids.end()),
              (std::multiset<anyID>{11, 12, 13, 14}));
    als<FreeMemory>(t, 5)(liste);
}

TEST_F(TesthostSelbst, KennungenKommenAusDemModell) {
    Tafel t = tafel_holen();
    char* text = nullptr;
    ASSERT_EQ(als<SelbstText>(t, 75)(VB, 0, &text), 0u);
    EXPECT_STREQ(text, "eigen=");
    als<FreeMemory>(t, 5)(text);
    // Back to null, so that the pointer just freed cannot pass for the result of the next call.
    text = nullptr;
    ASSERT_EQ(als<ClientText>(t, 81)(VB, 14, 0, &text), 0u);
    EXPECT_STREQ(text, "vierzehn=");
    als<FreeMemory>(t, 5)(text);
    // Ein Client einer anderen Verbindung ist hier unbekannt.
    text = nullptr;
    EXPECT_NE(als<ClientText>(t, 81)(VB, 21, 0, &text), 0u);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(testhost::offene_bloecke(), 0);
}

TEST_F(TesthostSelbst, StatusUndAktuelleVerbindung) {
    Tafel t = tafel_holen();
    int status = -1;
    EXPECT_EQ(als<Status>(t, 101)(VB, &status), 0u);
    EXPECT_EQ(status, 4);
    // Changes the status under the same table. The second read must give 1 and not the 4 from
    // before.
    testhost::status_setzen(VB, 1);
    EXPECT_EQ(als<Status>(t, 101)(VB, &status), 0u);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(als<Aktuell>(t, 183)(), VB);
    testhost::aktuelle_verbindung_setzen(9);
    EXPECT_EQ(als<Aktuell>(t, 183)(), 9u);
    anyID id = 0;
    // The connection passed in decides whose client is meant: 9 gives 21, while VB would give 11.
    EXPECT_EQ(als<GetClientID>(t, 73)(9, &id), 0u);
    EXPECT_EQ(id, 21);
}

// ---- Aufzeichnung

TEST_F(TesthostSelbst, ZeichnetChatLogUndPositionenAuf) {
    Tafel t = tafel_holen();
    // The line break stays inside the text: one call is one chat line, so the count below is 1 and
    // not 2.
    als<Drucken>(t, 185)("zeile eins\nzeile zwei");
    als<LogMessage>(t, 6)("gestartet", 4, "Kanal-X", 77);
    Vek p{1.5f, -2, 30};
    als<Channel3D>(t, 45)(VB, 12, &p);
    // A second position for the same client. position_von must report the newer 4, 5, 6, while the
    // call log keeps both.
    Vek q{4, 5, 6};
    als<Channel3D>(t, 45)(VB, 12, &q);
    als<Settings3D>(t, 44)(VB, 0.5f, 2.0f);

    ASSERT_EQ(testhost::chatzeilen().size(), 1u);
    EXPECT_EQ(testhost::chatzeilen()[0], "zeile eins\nzeile zwei");
    ASSERT_EQ(testhost::logzeilen().size(), 1u);
    testhost::LogZeile z = testhost::logzeilen()[0];
    EXPECT_EQ(z.text, "gestartet");
    EXPECT_EQ(z.stufe, 4);
    EXPECT_EQ(z.kanal, "Kanal-X");
    EXPECT_EQ(z.logId, 77u);

    testhost::Vektor v;
    ASSERT_TRUE(testhost::position_von(VB, 12, &v));
    EXPECT_EQ(v.x, 4);
    EXPECT_EQ(v.y, 5);
    EXPECT_EQ(v.z, 6);
    // Client 13 never received a position, so there is nothing to report although the client
    // exists.
    EXPECT_FALSE(testhost::position_von(VB, 13, &v));

    std::vector<testhost::Aufruf> a = testhost::aufrufe();
    // The five entries in order: chat, log, the two positions and the 3D settings. That makes
    // index 2 the first position and index 4 the settings.
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(a[2].glied, "channelset3DAttributes");
    EXPECT_EQ(a[2].client, 12);
    EXPECT_EQ(a[2].position.x, 1.5f);
    EXPECT_EQ(a[2].position.y, -2);
    // 0.5, 1.5 and 2.0 can be held exactly in a float, so a plain comparison is enough.
    EXPECT_EQ(a[4].faktor, 0.5f);
    EXPECT_EQ(a[4].abfall, 2.0f);
    EXPECT_EQ(a[4].verbindung, VB);
}

TEST_F(TesthostSelbst, AufrufeNachDemStoppWerdenGezaehlt) {
    Tafel t = tafel_holen();
    als<Drucken>(t, 185)("vorher");
    EXPECT_EQ(testhost::aufrufe_nach_stopp(), 0);
    // Calls still go through after the mark. They are only flagged and counted, which gives 2 for
    // the chat line and the query that follow.
    testhost::stopp_markieren(true);
    als<Drucken>(t, 185)("nachher");
    als<Aktuell>(t, 183)();
    EXPECT_EQ(testhost::aufrufe_nach_stopp(), 2);
    std::vector<testhost::Aufruf> a = testhost::aufrufe();
    ASSERT_EQ(a.size(), 3u);
    EXPECT_FALSE(a[0].nachStopp);
    EXPECT_TRUE(a[1].nachStopp);
    EXPECT_TRUE(a[2].nachStopp);
}

// ---- Speicherbuch

TEST_F(TesthostSelbst, SpeicherbuchZaehltOffeneBloecke) {
    Tafel t = tafel_holen();
    char* a = nullptr;
    char* b = nullptr;
    anyID* l = nullptr;
    // Each of these three calls hands out one block, two texts and one list, and all of them count
    // in the same book.
    als<SelbstText>(t, 75)(VB, 0, &a);
    als<ClientText>(t, 81)(VB, 12, 0, &b);
    als<ClientListe>(t, 82)(VB, &l);
    EXPECT_EQ(testhost::offene_bloecke(), 3);
    // Freed out of order, to show that a block is found by its address and not by its age: 3
    // becomes 2, then 0.
    als<FreeMemory>(t, 5)(b);
    EXPECT_EQ(testhost::offene_bloecke(), 2);
    als<FreeMemory>(t, 5)(a);
    als<FreeMemory>(t, 5)(l);
    EXPECT_EQ(testhost::offene_bloecke(), 0);
    EXPECT_TRUE(testhost::speicherfehler().empty());
}

TEST_F(TesthostSelbst, SpeicherbuchFaengtDoppeltesFreigeben) {
    Tafel t = tafel_holen();
    char* a = nullptr;
    als<SelbstText>(t, 75)(VB, 0, &a);
    als<FreeMemory>(t, 5)(a);
    EXPECT_TRUE(testhost::speicherfehler().empty());
    // The second release must be noted as an error and must not push the count of open blocks
    // below 0.
    als<FreeMemory>(t, 5)(a);
    std::vector<std::string> f = testhost::speicherfehler();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NE(f[0].find("doppelt"), std::string::npos) << f[0];
    EXPECT_EQ(testhost::offene_bloecke(), 0);
}

TEST_F(TesthostSelbst, SpeicherbuchFaengtFremdenZeiger) {
    Tafel t = tafel_holen();
    char* a = nullptr;
    als<SelbstText>(t, 75)(VB, 0, &a);
    char fremd[8];
    als<FreeMemory>(t, 5)(fremd);
    // a + 1 points into a genuine block but not at its start. Only the exact address handed out
    // counts as known, so this is the second error.
    als<FreeMemory>(t, 5)(a + 1);
    std::vector<std::string> f = testhost::speicherfehler();
    ASSERT_EQ(f.size(), 2u);
    for (const std::string& s : f) EXPECT_NE(s.find("unbekannt"), std::string::npos) << s;
    // Der echte Block ist davon unberührt und noch offen.
    EXPECT_EQ(testhost::offene_bloecke(), 1);
    als<FreeMemory>(t, 5)(a);
    EXPECT_EQ(testhost::offene_bloecke(), 0);
    // The proper release adds no error, so it stays at the two from before.
    EXPECT_EQ(testhost::speicherfehler().size(), 2u);
}

// ---- Verhalten

// Jedes Glied mit Ergebnis über einen Zeiger: bei fehler Code 1 und das Ergebnis
// unberührt, bei leer Code 0 und ein Nullzeiger (bzw. 0).
TEST_F(TesthostSelbst, FehlerLaesstErgebnisUnberuehrt) {
    struct Fall {
        const char* glied;
        // Takes the table as a parameter because the loop fetches a new one for every case.
        std::function<unsigned int(const Tafel&)> rufen;
    };
    // These addresses are only markers to compare with and are never read through. If the host
    // wrote a result despite the error, they would change.
    char* text = reinterpret_cast<char*>(0x1234);
    anyID* liste = reinterpret_cast<anyID*>(0x5678);
    anyID id = 999;
    uint64 kanal = 999;
    int status = 999;
    const Fall faelle[] = {
        {"getClientID", [&](const Tafel& t) { return als<GetClientID>(t, 73)(VB, &id); }},
        {"getClientSelfVariableAsString",
         [&](const Tafel& t) { return als<SelbstText>(t, 75)(VB, 0, &text); }},
        {"getClientVariableAsString",
         [&](const Tafel& t) { return als<ClientText>(t, 81)(VB, 12, 0, &text); }},
        {"getClientList", [&](const Tafel& t) { return als<ClientListe>(t, 82)(VB, &liste); }},
        {"getChannelOfClient",
         [&](const Tafel& t) { return als<KanalVon>(t, 83)(VB, 12, &kanal); }},
        {"getChannelClientList",
         [&](const Tafel& t) { return als<KanalListe>(t, 94)(VB, 100, &liste); }},
        {"getConnectionStatus", [&](const Tafel& t) { return als<Status>(t, 101)(VB, &status); }},
    };
    for (const Fall& f : faelle) {
        // Reset for every case, so that only one function fails at a time. The behaviour must be
        // set after it, since the reset puts it back to normal.
        testhost::zuruecksetzen();
        welt();
        testhost::verhalten_setzen(f.glied, Verhalten::fehler);
        Tafel t = tafel_holen();
        EXPECT_EQ(f.rufen(t), 1u) << f.glied;
    }
    // The cases share these variables, so one look after the loop covers them all: a single write
    // in any case would show here.
    EXPECT_EQ(text, reinterpret_cast<char*>(0x1234));
    EXPECT_EQ(liste, reinterpret_cast<anyID*>(0x5678));
    EXPECT_EQ(id, 999);
    EXPECT_EQ(kanal, 999u);
    EXPECT_EQ(status, 999);
    EXPECT_EQ(testhost::offene_bloecke(), 0);
}

TEST_F(TesthostSelbst, LeerLiefertErfolgOhneText) {
    struct Fall {
        const char* glied;
        // void** lets one pointer serve the texts and the id lists alike. Each case casts it back
        // to the type its function expects.
        std::function<unsigned int(const Tafel&, void**)> rufen;
    };
    const Fall faelle[] = {
        {"getClientSelfVariableAsString",
         [](const Tafel& t, void** p) {
             return als<SelbstText>(t, 75)(VB, 0, reinterpret_cast<char**>(p));
         }},
        {"getClientVariableAsString",
         [](const Tafel& t, void** p) {
             return als<ClientText>(t, 81)(VB, 12, 0, reinterpret_cast<char**>(p));
         }},
        {"getClientList",
         [](const Tafel& t, void** p) {
             return als<ClientListe>(t, 82)(VB, reinterpret_cast<anyID**>(p));
         }},
        {"getChannelClientList",
         [](const Tafel& t, void** p) {
             return als<KanalListe>(t, 94)(VB, 100, reinterpret_cast<anyID**>(p));
         }},
    };
    for (const Fall& f : faelle) {
        testhost::zuruecksetzen();
        welt();
        testhost::verhalten_setzen(f.glied, Verhalten::leer);
        Tafel t = tafel_holen();
        // A non-null start value, so the null below must have been written by the host. This is
        // the difference from fehler, which leaves the result alone.
        void* p = reinterpret_cast<void*>(0x4321);
        EXPECT_EQ(f.rufen(t, &p), 0u) << f.glied;
        EXPECT_EQ(p, nullptr) << f.glied;
        EXPECT_EQ(testhost::offene_bloecke(), 0) << f.glied;
    }
}

TEST_F(TesthostSelbst, FehlerBeiChatUndLogZeichnetKeineZeileAuf) {
    testhost::verhalten_setzen("printMessageToCurrentTab", Verhalten::fehler);
    testhost::verhalten_setzen("logMessage", Verhalten::fehler);
    testhost::verhalten_setzen("channelset3DAttributes", Verhalten::fehler);
    Tafel t = tafel_holen();
    // This function returns nothing, so its failure shows only in the missing chat line.
    als<Drucken>(t, 185)("weg");
    EXPECT_EQ(als<LogMessage>(t, 6)("weg", 4, "k", 0), 1u);
    Vek p{1, 2, 3};
    EXPECT_EQ(als<Channel3D>(t, 45)(VB, 12, &p), 1u);
    EXPECT_TRUE(testhost::chatzeilen().empty());
    EXPECT_TRUE(testhost::logzeilen().empty());
    // Only the question whether a position exists matters here, so no target is passed.
    EXPECT_FALSE(testhost::position_von(VB, 12, nullptr));
    // Die Aufrufe selbst sind aufgezeichnet.
    EXPECT_EQ(testhost::aufrufe().size(), 3u);
}

// ---- der Client-Faden

TEST_F(TesthostSelbst, ClientFadenFuehrtAufEinemAnderenFadenAus) {
    // Both start as the id of no thread, which is why the checks below also compare with
    // std::thread::id().
    std::thread::id erster, zweiter;
    bool gelaufen = false;
    testhost::im_client_faden([&] {
        erster = std::this_thread::get_id();
        gelaufen = true;
    });
    // im_client_faden wartet, bis die Aufgabe durch ist.
    EXPECT_TRUE(gelaufen);
    testhost::im_client_faden([&] { zweiter = std::this_thread::get_id(); });
    EXPECT_NE(erster, std::this_thread::get_id());
    EXPECT_NE(erster, std::thread::id());
    // Both tasks must run on one lasting client thread, not on a new one for each task.
    EXPECT_EQ(erster, zweiter);
    EXPECT_FALSE(testhost::auf_client_faden());
}

TEST_F(TesthostSelbst, AufrufeVomClientFadenSindSoMarkiert) {
    Tafel t = tafel_holen();
    als<Drucken>(t, 185)("von hier");
    // The outer call and the nested one must both carry the mark, while the call made before from
    // the test's own thread must not.
    testhost::im_client_faden([&] {
        als<Drucken>(t, 185)("vom Client");
        // Geschachtelt: läuft gleich, statt auf sich selbst zu warten.
        testhost::im_client_faden([&] { als<Aktuell>(t, 183)(); });
    });
    std::vector<testhost::Aufruf> a = testhost::aufrufe();
    ASSERT_EQ(a.size(), 3u);
    EXPECT_FALSE(a[0].imClientFaden);
    EXPECT_TRUE(a[1].imClientFaden);
    EXPECT_TRUE(a[2].imClientFaden);
}

TEST_F(TesthostSelbst, EinzelnAngehaltenesGliedWartetDieAnderenNicht) {
    Tafel t = tafel_holen();
    testhost::glied_anhalten("logMessage");
    // Needs its own thread, because the call stays at the gate until the main thread opens it.
    std::thread faden([&] { als<LogMessage>(t, 6)("wartet", 4, "k", 0); });
    // Bis der Aufruf am Tor steht, oder, wenn das Tor nicht hält, durch ist.
    while (testhost::wartende_glieder().empty() && testhost::logzeilen().empty()) std::this_thread::yield();
    EXPECT_EQ(testhost::wartende_glieder(), std::vector<std::string>{"logMessage"});
    EXPECT_TRUE(testhost::logzeilen().empty());
    // Ein anderes Glied kommt aus einem fremden Faden gleich durch.
    std::thread anderer([&] { als<Drucken>(t, 185)("geht durch"); });
    // This join returns only because the gate holds logMessage alone. If it held every function,
    // the test would stop here.
    anderer.join();
    EXPECT_EQ(testhost::chatzeilen(), std::vector<std::string>{"geht durch"});
    // Opens the gate for the single function as well. It has to come before faden.join(), which
    // waits for the held call.
    testhost::fremde_faeden_anhalten(false);
    faden.join();
    EXPECT_TRUE(testhost::wartende_glieder().empty());
    ASSERT_EQ(testhost::logzeilen().size(), 1u);
    // The held call is delayed, not dropped: its line arrives once it is released.
    EXPECT_EQ(testhost::logzeilen()[0].text, "wartet");
}

TEST_F(TesthostSelbst, ZuruecksetzenLeertAlles) {
    testhost::verhalten_setzen("printMessageToCurrentTab", Verhalten::fehlt);
    Tafel t = tafel_holen();
    char* a = nullptr;
    // Left open on purpose, so that the reset has a block to clear from the book.
    als<SelbstText>(t, 75)(VB, 0, &a);
    als<LogMessage>(t, 6)("x", 4, "k", 0);
    testhost::stopp_markieren(true);
    // The address of a local variable was not handed out by the host, which gives the reset a
    // memory error to clear.
    als<FreeMemory>(t, 5)(&t);
    testhost::zuruecksetzen();
    EXPECT_EQ(testhost::offene_bloecke(), 0);
    EXPECT_TRUE(testhost::speicherfehler().empty());
    EXPECT_TRUE(testhost::aufrufe().empty());
    EXPECT_TRUE(testhost::logzeilen().empty());
    EXPECT_EQ(testhost::aufrufe_nach_stopp(), 0);
    // The old copy still has a null in slot 185. Only a new table can show that fehlt is gone.
    t = tafel_holen();
    EXPECT_NE(t.platz[185], nullptr);
    // The fixture's model is gone too: there is no current connection, and VB is unknown in the
    // query below.
    EXPECT_EQ(als<Aktuell>(t, 183)(), 0u);
    anyID id = 7;
    EXPECT_NE(als<GetClientID>(t, 73)(VB, &id), 0u);
}

}  // namespace

// ---------------------------------------------------------------- Hängen

namespace {

// Eine Verbindung mit dem eigenen Client allein.
void welt_eins() {
    testhost::Verbindung v;
    v.id = VB;
    v.status = 4;
    v.eigeneId = 11;
    v.clients = {{11, "eigen=", 100}};
    testhost::welt_setzen({v}, VB);
}


// Works with one client instead of the two connections of TesthostSelbst, because these tests are
// about when a call returns and not about what lists contain.
class TesthostHaengen : public ::testing::Test {
protected:
    void SetUp() override {
        testhost::zuruecksetzen();
        welt_eins();
    }
    void TearDown() override { testhost::zuruecksetzen(); }
};

// Bis n Aufrufe hängen, oder, wenn nichts hält, alle schon zurück sind.
void warten_bis_haengend(size_t n, const std::atomic<int>& zurueck) {
    while (testhost::haengende_glieder().size() < n && zurueck.load() == 0) std::this_thread::yield();
}

TEST_F(TesthostHaengen, HaengenderAufrufKehrtErstNachLoesenZurueck) {
    testhost::verhalten_setzen("getConnectionStatus", Verhalten::haengt);
    Tafel t = tafel_holen();
    ASSERT_NE(t.platz[101], nullptr);  // hängen heißt nicht fehlen
    // Atomic because the main thread polls it while the call is under way. status and code are
    // read only after the join.
    std::atomic<int> zurueck{0};
    int status = -1;
    unsigned int code = 99;
    std::thread faden([&] {
        code = als<Status>(t, 101)(VB, &status);
        zurueck.store(1);
    });
    // Without this wait the checks could run before the thread has even reached the host.
    warten_bis_haengend(1, zurueck);
    EXPECT_EQ(zurueck.load(), 0);
    EXPECT_EQ(testhost::haengende_glieder(), std::vector<std::string>{"getConnectionStatus"});
    // Schon bei der Ankunft aufgezeichnet.
    ASSERT_EQ(testhost::aufrufe().size(), 1u);
    EXPECT_EQ(testhost::aufrufe()[0].glied, "getConnectionStatus");
    // The wrong name frees nothing, so the call must still be away afterwards. Only the matching
    // name gives 1.
    EXPECT_EQ(testhost::loesen("printMessageToCurrentTab"), 0);
    EXPECT_EQ(zurueck.load(), 0);
    EXPECT_EQ(testhost::loesen("getConnectionStatus"), 1);
    faden.join();
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(status, 4);
    EXPECT_TRUE(testhost::haengende_glieder().empty());
    // Hanging and returning are one call in the log; the release adds no second entry.
    EXPECT_EQ(testhost::aufrufe().size(), 1u);
}

TEST_F(TesthostHaengen, StoppLoestNichtUndDerHaengendeZaehltNichtNachDemStopp) {
    testhost::verhalten_setzen("getConnectionStatus", Verhalten::haengt);
    Tafel t = tafel_holen();
    std::atomic<int> zurueck{0};
    std::thread faden([&] {
        int status = 0;
        als<Status>(t, 101)(VB, &status);
        zurueck.store(1);
    });
    warten_bis_haengend(1, zurueck);
    EXPECT_FALSE(testhost::ueber_stopp_gehangen());
    testhost::stopp_markieren(true);
    EXPECT_EQ(zurueck.load(), 0);
    EXPECT_EQ(testhost::haengende_glieder().size(), 1u);
    // False before the mark and true after it, since the same call is still hanging across the
    // stop.
    EXPECT_TRUE(testhost::ueber_stopp_gehangen());
    EXPECT_EQ(testhost::loesen(""), 1);
    faden.join();
    // What counts is the arrival: this call came before the mark and stays out of the count,
    // although it returned later.
    EXPECT_EQ(testhost::aufrufe_nach_stopp(), 0);
    // Was danach kommt, zählt schon bei der Ankunft, auch wenn es wieder hängt.
    std::atomic<int> spaetZurueck{0};
    std::thread spaet([&] {
        int status = 0;
        als<Status>(t, 101)(VB, &status);
        spaetZurueck.store(1);
    });
    warten_bis_haengend(1, spaetZurueck);
    EXPECT_EQ(spaetZurueck.load(), 0);
    EXPECT_EQ(testhost::aufrufe_nach_stopp(), 1);
    EXPECT_EQ(testhost::loesen(""), 1);
    spaet.join();
    // Still 1 after the return, so the late call was counted once on arrival and not again at the
    // end.
    EXPECT_EQ(testhost::aufrufe_nach_stopp(), 1);
}

TEST_F(TesthostHaengen, SpaetererAufrufHaengtWieder) {
    testhost::verhalten_setzen("printMessageToCurrentTab", Verhalten::haengt);
    Tafel t = tafel_holen();
    std::atomic<int> zurueck{0};
    std::thread erster([&] {
        als<Drucken>(t, 185)("eins");
        zurueck.fetch_add(1);
    });
    warten_bis_haengend(1, zurueck);
    EXPECT_EQ(testhost::loesen("printMessageToCurrentTab"), 1);
    erster.join();
    EXPECT_EQ(zurueck.load(), 1);
    // The first release freed only the call that was waiting. The behaviour is still haengt, so
    // this one must hang again.
    std::thread zweiter([&] {
        als<Drucken>(t, 185)("zwei");
        zurueck.fetch_add(1);
    });
    while (testhost::haengende_glieder().empty() && zurueck.load() == 1) std::this_thread::yield();
    EXPECT_EQ(zurueck.load(), 1);
    EXPECT_EQ(testhost::chatzeilen(), std::vector<std::string>{"eins"});
    EXPECT_EQ(testhost::loesen(""), 1);
    zweiter.join();
    EXPECT_EQ(testhost::chatzeilen(), (std::vector<std::string>{"eins", "zwei"}));
}

TEST_F(TesthostHaengen, WechselAufFehlerGibtFreiMitDemNeuenVerhalten) {
    testhost::verhalten_setzen("getConnectionStatus", Verhalten::haengt);
    Tafel t = tafel_holen();
    std::atomic<int> zurueck{0};
    int status = 999;
    unsigned int code = 99;
    std::thread faden([&] {
        code = als<Status>(t, 101)(VB, &status);
        zurueck.store(1);
    });
    warten_bis_haengend(1, zurueck);
    EXPECT_EQ(zurueck.load(), 0);
    // Frees the hanging call without loesen. It then ends as a failure, with code 1 and status
    // still at 999.
    testhost::verhalten_setzen("getConnectionStatus", Verhalten::fehler);
    // verhalten_setzen kehrt erst zurück, wenn der Aufruf den Host verlassen hat.
    EXPECT_TRUE(testhost::haengende_glieder().empty());
    faden.join();
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(status, 999);
    EXPECT_EQ(testhost::verhalten_lesen("getConnectionStatus"), Verhalten::fehler);
}

TEST_F(TesthostHaengen, ClientFadenHaengtNie) {
    testhost::verhalten_setzen("printMessageToCurrentTab", Verhalten::haengt);
    Tafel t = tafel_holen();
    // Runs on the main thread without a helper, because the call must come straight back. A hang
    // would block the test here.
    testhost::im_client_faden([&] { als<Drucken>(t, 185)("vom Client"); });
    EXPECT_EQ(testhost::chatzeilen(), std::vector<std::string>{"vom Client"});
    EXPECT_TRUE(testhost::haengende_glieder().empty());
}

TEST_F(TesthostHaengen, ZuruecksetzenGibtHaengendeFrei) {
    testhost::verhalten_setzen("getConnectionStatus", Verhalten::haengt);
    Tafel t = tafel_holen();
    std::atomic<int> zurueck{0};
    std::thread faden([&] {
        int status = 0;
        als<Status>(t, 101)(VB, &status);
        zurueck.store(1);
    });
    warten_bis_haengend(1, zurueck);
    testhost::stopp_markieren(true);
    // Must free the call by itself, as nothing else here does. Otherwise the join below would not
    // end.
    testhost::zuruecksetzen();
    faden.join();
    EXPECT_TRUE(testhost::haengende_glieder().empty());
    EXPECT_FALSE(testhost::ueber_stopp_gehangen());
    EXPECT_EQ(testhost::verhalten_lesen("getConnectionStatus"), Verhalten::normal);
}

}  // namespace
