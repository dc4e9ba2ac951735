// Writes and looks for generic credentials of the current user, as the program keeps its
// sign-in, for the setup program's test. For a Wine prefix of the tests only.
//   credentials write TARGET   stores a made-up secret under TARGET
//   credentials has TARGET     exits 0 when TARGET is stored, 1 when it is not
#include <windows.h>

#include <wincred.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: credentials write|has TARGET\n");
        return 2;
    }
    const std::string narrow = argv[2];
    std::wstring target(narrow.begin(), narrow.end()); // targets of ASCII only
    if (std::strcmp(argv[1], "write") == 0) {
        char secret[] = "made-up-refresh-token";
        CREDENTIALW credential{};
        credential.Type = CRED_TYPE_GENERIC;
        credential.TargetName = target.data();
        credential.CredentialBlobSize = sizeof secret - 1;
        credential.CredentialBlob = reinterpret_cast<LPBYTE>(secret);
        credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
        if (!CredWriteW(&credential, 0)) {
            std::fprintf(stderr, "credentials: CredWriteW failed (%lu)\n", GetLastError());
            return 1;
        }
        return 0;
    }
    if (std::strcmp(argv[1], "has") == 0) {
        PCREDENTIALW found = nullptr;
        if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &found))
            return 1;
        CredFree(found);
        return 0;
    }
    std::fprintf(stderr, "credentials: unknown command %s\n", argv[1]);
    return 2;
}
