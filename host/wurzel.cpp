// farnek_wurzel.exe DATEI.der: legt ein Zertifikat (DER) in den Wurzelspeicher
// des Rechners (LocalMachine\Root), wie es ein Administrator für eine eigene CA
// täte. Nur für die Tests unter Wine: so vertraut das Präfix der Test-CA.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <wincrypt.h>

#include <stdio.h>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "Aufruf: farnek_wurzel.exe DATEI.der\n");
        return 2;
    }
    FILE* f = fopen(argv[1], "rb");
    if (!f) {
        fprintf(stderr, "kann %s nicht lesen\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> der;
    unsigned char stueck[4096];
    size_t n;
    while ((n = fread(stueck, 1, sizeof(stueck), f)) > 0) der.insert(der.end(), stueck, stueck + n);
    fclose(f);
    HCERTSTORE speicher = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT");
    if (!speicher) {
        fprintf(stderr, "Wurzelspeicher nicht offen (%lu)\n", GetLastError());
        return 1;
    }
    BOOL gut = CertAddEncodedCertificateToStore(speicher, X509_ASN_ENCODING, der.data(), (DWORD)der.size(),
                                                CERT_STORE_ADD_REPLACE_EXISTING, NULL);
    DWORD fehler = GetLastError();
    CertCloseStore(speicher, 0);
    if (!gut) {
        fprintf(stderr, "Zertifikat nicht aufgenommen (%lu)\n", fehler);
        return 1;
    }
    printf("in LocalMachine\\Root: %s\n", argv[1]);
    return 0;
}
