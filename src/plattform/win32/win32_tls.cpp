// Win32-Backend, Netz: TLS 1.2 mit Schannel (SSPI) über den eigenen Sockel.
//
// Der Sockel bleibt unserer: jedes Warten im Handschlag und danach ist eines von
// win32_netz.cpp, mit denselben Fristen und demselben Abbruch. Das Zertifikat
// prüfen wir selbst (SCH_CRED_MANUAL_CRED_VALIDATION): Wines Schannel prüft
// es sonst gar nicht. Die Kette baut CertGetCertificateChain nur aus dem, was
// der Rechner schon hat (nie ein Abruf aus dem Netz in ihr), die Richtlinie
// CERT_CHAIN_POLICY_SSL prüft den Namen, und der Vertrauensstand der Kette muss
// ohne Fehler sein (Wines Richtlinie lässt eine unvollständige Kette durch). Ein
// geprüftes Blatt merken wir uns je Name: dasselbe Zertifikat wird nicht in
// jeder Runde neu geprüft. Nur TLS 1.2: Windows 10 und Wine können kein 1.3, und
// Windows 11 schickte unter 1.3 Nachrichten nach dem Handschlag, die nur dort
// einen Weg nähmen.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#define SECURITY_WIN32
#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>
#include <schannel.h>
#include <security.h>
#include <sspi.h>

#include <string.h>

#include "plattform/win32/win32_tls.h"

namespace {

static_assert(sizeof(CtxtHandle) <= sizeof(((Tls*)0)->kontext), "CtxtHandle passt nicht");

CtxtHandle* kontext(Tls* t) { return (CtxtHandle*)t->kontext; }

// Die Anmeldung bei Schannel, einmal im Leben des Prozesses (nie freigegeben:
// ein Kontext eines alten Laufs könnte sie noch brauchen).
INIT_ONCE anmeldungEinmal = INIT_ONCE_STATIC_INIT;
CredHandle anmeldung;
int anmeldungGut = 0;
BOOL CALLBACK anmelden(PINIT_ONCE, PVOID, PVOID*) {
    SCHANNEL_CRED c;
    memset(&c, 0, sizeof(c));
    c.dwVersion = SCHANNEL_CRED_VERSION;
    c.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    c.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS | SCH_USE_STRONG_CRYPTO;
    TimeStamp ablauf;
    anmeldungGut = AcquireCredentialsHandleW(NULL, (SEC_WCHAR*)UNISP_NAME_W, SECPKG_CRED_OUTBOUND, NULL, &c, NULL,
                                             NULL, &anmeldung, &ablauf) == SEC_E_OK;
    return TRUE;
}

const DWORD ANFORDERUNG = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                          ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_EXTENDED_ERROR |
                          ISC_REQ_USE_SUPPLIED_CREDS | ISC_REQ_MANUAL_CRED_VALIDATION;

// Sendet, was InitializeSecurityContext ausgab, und gibt es frei. 1 bei Erfolg.
int token_senden(Weg* w, SecBuffer* b) {
    int gut = 1;
    if (b->pvBuffer && b->cbBuffer) {
        size_t angenommen = 0;
        gut = weg_senden(w, (const char*)b->pvBuffer, b->cbBuffer, &angenommen);
    }
    if (b->pvBuffer) FreeContextBuffer(b->pvBuffer);
    b->pvBuffer = NULL;
    b->cbBuffer = 0;
    return gut;
}

// Der Handschlag bis SEC_E_OK. Was danach schon ankam, bleibt in t->roh.
int handschlag(Tls* t, Weg* w, wchar_t* name) {
    SecBuffer aus[2];
    SecBufferDesc ausD = {SECBUFFER_VERSION, 1, aus};
    aus[0].BufferType = SECBUFFER_TOKEN;
    aus[0].pvBuffer = NULL;
    aus[0].cbBuffer = 0;
    ULONG merkmale = 0;
    SECURITY_STATUS st = InitializeSecurityContextW(&anmeldung, NULL, name, ANFORDERUNG, 0, 0, NULL, 0, kontext(t),
                                                    &ausD, &merkmale, NULL);
    if (st != SEC_I_CONTINUE_NEEDED) {
        if (aus[0].pvBuffer) FreeContextBuffer(aus[0].pvBuffer);
        return 0;
    }
    t->kontextGueltig = 1;
    if (!token_senden(w, &aus[0])) return 0;
    int lesen = 1;
    for (;;) {
        if (lesen) {
            if (t->rohBelegt >= sizeof(t->roh)) return 0;
            int r = weg_empfangen(w, t->roh + t->rohBelegt, sizeof(t->roh) - t->rohBelegt);
            if (r <= 0) return 0;
            t->rohBelegt += (size_t)r;
        }
        SecBuffer ein[2];
        SecBufferDesc einD = {SECBUFFER_VERSION, 2, ein};
        ein[0].BufferType = SECBUFFER_TOKEN;
        ein[0].pvBuffer = t->roh;
        ein[0].cbBuffer = (unsigned long)t->rohBelegt;
        ein[1].BufferType = SECBUFFER_EMPTY;
        ein[1].pvBuffer = NULL;
        ein[1].cbBuffer = 0;
        aus[0].BufferType = SECBUFFER_TOKEN;
        aus[0].pvBuffer = NULL;
        aus[0].cbBuffer = 0;
        aus[1].BufferType = SECBUFFER_ALERT;
        aus[1].pvBuffer = NULL;
        aus[1].cbBuffer = 0;
        ausD.cBuffers = 2;
        st = InitializeSecurityContextW(&anmeldung, kontext(t), name, ANFORDERUNG, 0, 0, &einD, 0, NULL, &ausD,
                                        &merkmale, NULL);
        if (aus[1].pvBuffer) FreeContextBuffer(aus[1].pvBuffer);
        if (st == SEC_E_INCOMPLETE_MESSAGE) {
            if (aus[0].pvBuffer) FreeContextBuffer(aus[0].pvBuffer);
            lesen = 1;
            continue;
        }
        // Auch ein Fehlschlag kann eine Warnung an den Server ausgeben.
        if (!token_senden(w, &aus[0])) return 0;
        if (ein[1].BufferType == SECBUFFER_EXTRA && ein[1].cbBuffer <= t->rohBelegt) {
            memmove(t->roh, t->roh + t->rohBelegt - ein[1].cbBuffer, ein[1].cbBuffer);
            t->rohBelegt = ein[1].cbBuffer;
        } else {
            t->rohBelegt = 0;
        }
        if (st == SEC_E_OK) return 1;
        if (st != SEC_I_CONTINUE_NEEDED) return 0;
        lesen = t->rohBelegt == 0;
    }
}

// Das zuletzt geprüfte Blatt je Name (ein Name: der Spielserver).
SRWLOCK gepruftSperre = SRWLOCK_INIT;
char gepruftName[256];
unsigned char gepruftBlatt[8192];
DWORD gepruftLaenge = 0;

int schon_geprueft(const char* host, PCCERT_CONTEXT z) {
    AcquireSRWLockShared(&gepruftSperre);
    int ja = gepruftLaenge && z->cbCertEncoded == gepruftLaenge && strcmp(gepruftName, host) == 0 &&
             memcmp(z->pbCertEncoded, gepruftBlatt, gepruftLaenge) == 0;
    ReleaseSRWLockShared(&gepruftSperre);
    return ja;
}

void merken(const char* host, PCCERT_CONTEXT z) {
    if (z->cbCertEncoded > sizeof(gepruftBlatt) || strlen(host) >= sizeof(gepruftName)) return;
    AcquireSRWLockExclusive(&gepruftSperre);
    strcpy(gepruftName, host);
    memcpy(gepruftBlatt, z->pbCertEncoded, z->cbCertEncoded);
    gepruftLaenge = z->cbCertEncoded;
    ReleaseSRWLockExclusive(&gepruftSperre);
}

// Was der Vertrauensstand der Kette über den Grund sagt.
int grund_der_kette(DWORD fehler) {
    if (fehler & (CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_CTL_IS_NOT_TIME_VALID)) return TLS_ZERT_ABGELAUFEN;
    if (fehler & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN)) return TLS_ZERT_AUSSTELLER;
    return TLS_ZERT_UNGUELTIG;
}

int grund_der_richtlinie(DWORD fehler) {
    switch (fehler) {
        case (DWORD)CERT_E_CN_NO_MATCH:
            return TLS_ZERT_NAME;
        case (DWORD)CERT_E_EXPIRED:
            return TLS_ZERT_ABGELAUFEN;
        case (DWORD)CERT_E_UNTRUSTEDROOT:
        case (DWORD)CERT_E_CHAINING:
            return TLS_ZERT_AUSSTELLER;
        default:
            return TLS_ZERT_UNGUELTIG;
    }
}

// Prüft das Zertifikat des Servers: Kette zu einer Wurzel des Systems, Zeit,
// Verwendung als Server und der Name.
int zertifikat_pruefen(Tls* t, const char* host, wchar_t* name) {
    PCCERT_CONTEXT z = NULL;
    if (QueryContextAttributesW(kontext(t), SECPKG_ATTR_REMOTE_CERT_CONTEXT, &z) != SEC_E_OK || !z)
        return TLS_ZERT_UNGUELTIG;
    if (schon_geprueft(host, z)) {
        CertFreeCertificateContext(z);
        return TLS_GUT;
    }
    LPSTR verwendung[1] = {(LPSTR)szOID_PKIX_KP_SERVER_AUTH};
    CERT_CHAIN_PARA para;
    memset(&para, 0, sizeof(para));
    para.cbSize = sizeof(para);
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = verwendung;
    PCCERT_CHAIN_CONTEXT kette = NULL;
    int ausgang = TLS_ZERT_UNGUELTIG;
    if (CertGetCertificateChain(NULL, z, NULL, z->hCertStore, &para, CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL, NULL,
                                &kette) &&
        kette) {
        SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl;
        memset(&ssl, 0, sizeof(ssl));
        ssl.cbSize = sizeof(ssl);
        ssl.dwAuthType = AUTHTYPE_SERVER;
        ssl.pwszServerName = name;
        CERT_CHAIN_POLICY_PARA richtlinie;
        memset(&richtlinie, 0, sizeof(richtlinie));
        richtlinie.cbSize = sizeof(richtlinie);
        richtlinie.pvExtraPolicyPara = &ssl;
        CERT_CHAIN_POLICY_STATUS stand;
        memset(&stand, 0, sizeof(stand));
        stand.cbSize = sizeof(stand);
        // Sperrlisten fragen wir nicht ab; ein unbekannter Sperrstand ist kein Fehler.
        DWORD kettenFehler = kette->TrustStatus.dwErrorStatus &
                             ~(DWORD)(CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION);
        if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, kette, &richtlinie, &stand))
            ausgang = TLS_ZERT_UNGUELTIG;
        else if (stand.dwError != 0)
            ausgang = grund_der_richtlinie(stand.dwError);
        else if (kettenFehler != 0)
            ausgang = grund_der_kette(kettenFehler);
        else
            ausgang = TLS_GUT;
        CertFreeCertificateChain(kette);
    }
    if (ausgang == TLS_GUT) merken(host, z);
    CertFreeCertificateContext(z);
    return ausgang;
}

}  // namespace

int tls_verbinden(Tls* t, Weg* w, const char* host) {
    t->kontextGueltig = 0;
    t->rohBelegt = 0;
    t->klarAnfang = t->klarEnde = 0;
    t->beendet = 0;
    InitOnceExecuteOnce(&anmeldungEinmal, anmelden, NULL, NULL);
    wchar_t name[256];
    if (!anmeldungGut || MultiByteToWideChar(CP_UTF8, 0, host, -1, name, 256) <= 0) return TLS_GESCHEITERT;
    if (!handschlag(t, w, name)) return TLS_GESCHEITERT;
    int ausgang = zertifikat_pruefen(t, host, name);
    if (ausgang != TLS_GUT) return ausgang;
    SecPkgContext_StreamSizes g;
    if (QueryContextAttributesW(kontext(t), SECPKG_ATTR_STREAM_SIZES, &g) != SEC_E_OK) return TLS_GESCHEITERT;
    t->kopf = g.cbHeader;
    t->schluss = g.cbTrailer;
    t->hoechstens = g.cbMaximumMessage;
    return TLS_GUT;
}

int tls_senden(Tls* t, Weg* w, const char* daten, size_t n, size_t* angenommen) {
    *angenommen = 0;
    char satz[4096];
    if (n > t->hoechstens || t->kopf + n + t->schluss > sizeof(satz)) return 0;
    memcpy(satz + t->kopf, daten, n);
    SecBuffer b[4];
    b[0].BufferType = SECBUFFER_STREAM_HEADER;
    b[0].pvBuffer = satz;
    b[0].cbBuffer = t->kopf;
    b[1].BufferType = SECBUFFER_DATA;
    b[1].pvBuffer = satz + t->kopf;
    b[1].cbBuffer = (unsigned long)n;
    b[2].BufferType = SECBUFFER_STREAM_TRAILER;
    b[2].pvBuffer = satz + t->kopf + n;
    b[2].cbBuffer = t->schluss;
    b[3].BufferType = SECBUFFER_EMPTY;
    b[3].pvBuffer = NULL;
    b[3].cbBuffer = 0;
    SecBufferDesc d = {SECBUFFER_VERSION, 4, b};
    if (EncryptMessage(kontext(t), 0, &d, 0) != SEC_E_OK) return 0;
    return weg_senden(w, satz, (size_t)b[0].cbBuffer + b[1].cbBuffer + b[2].cbBuffer, angenommen);
}

int tls_empfangen(Tls* t, Weg* w, char* ziel, size_t n) {
    for (;;) {
        if (t->klarAnfang < t->klarEnde) {
            size_t nimm = t->klarEnde - t->klarAnfang < n ? t->klarEnde - t->klarAnfang : n;
            memcpy(ziel, t->klar + t->klarAnfang, nimm);
            t->klarAnfang += nimm;
            return (int)nimm;
        }
        if (t->beendet) return 0;
        if (t->rohBelegt > 0) {
            SecBuffer b[4];
            b[0].BufferType = SECBUFFER_DATA;
            b[0].pvBuffer = t->roh;
            b[0].cbBuffer = (unsigned long)t->rohBelegt;
            for (int i = 1; i < 4; ++i) {
                b[i].BufferType = SECBUFFER_EMPTY;
                b[i].pvBuffer = NULL;
                b[i].cbBuffer = 0;
            }
            SecBufferDesc d = {SECBUFFER_VERSION, 4, b};
            SECURITY_STATUS st = DecryptMessage(kontext(t), &d, 0, NULL);
            if (st == SEC_E_OK) {
                const SecBuffer* klar = NULL;
                const SecBuffer* rest = NULL;
                for (int i = 0; i < 4; ++i) {
                    if (b[i].BufferType == SECBUFFER_DATA) klar = &b[i];
                    if (b[i].BufferType == SECBUFFER_EXTRA) rest = &b[i];
                }
                t->klarAnfang = t->klarEnde = 0;
                if (klar && klar->cbBuffer) {
                    if (klar->cbBuffer > sizeof(t->klar)) return -1;
                    memcpy(t->klar, klar->pvBuffer, klar->cbBuffer);
                    t->klarEnde = klar->cbBuffer;
                }
                if (rest && rest->cbBuffer <= t->rohBelegt) {
                    memmove(t->roh, t->roh + t->rohBelegt - rest->cbBuffer, rest->cbBuffer);
                    t->rohBelegt = rest->cbBuffer;
                } else {
                    t->rohBelegt = 0;
                }
                continue;
            }
            // close_notify: das bewiesene Ende des Stroms.
            if (st == SEC_I_CONTEXT_EXPIRED) {
                t->beendet = 1;
                return 0;
            }
            if (st != SEC_E_INCOMPLETE_MESSAGE) return -1;
        }
        if (t->rohBelegt >= sizeof(t->roh)) return -1;
        int r = weg_empfangen(w, t->roh + t->rohBelegt, sizeof(t->roh) - t->rohBelegt);
        // Geschlossen ohne close_notify: ein Ende wie beim Klartext; ohne Länge
        // zählen dann nur ganze Zeilen (win32_netz.cpp).
        if (r == 0) return t->rohBelegt ? -1 : 0;
        if (r < 0) return -1;
        t->rohBelegt += (size_t)r;
    }
}

void tls_ende(Tls* t) {
    if (t->kontextGueltig) DeleteSecurityContext(kontext(t));
    t->kontextGueltig = 0;
}
