// Adds the CA certificates of a PEM file to the current user's Root store, as a user would
// who trusts them. For the Wine prefix of the tests only: the build machine's own store is
// never touched.
#include <windows.h>

#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

// Walks the PEM text block by block, decodes each certificate to DER and puts it in the store,
// counting those that went in. The exit code is 2 for wrong usage, 1 when the store does not open
// or nothing was added, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: trust_test_ca CA.pem\n");
        return 2;
    }
    // A file that cannot be opened leaves the text empty, so it ends in the "no certificate added"
    // error below.
    std::ifstream file(argv[1], std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const std::string pem = text.str();
    HCERTSTORE root =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (root == nullptr) {
        std::fprintf(stderr, "trust_test_ca: the Root store cannot be opened (%lu)\n",
                     GetLastError());
        return 1;
    }
    int added = 0;
    const std::string begin = "-----BEGIN CERTIFICATE-----";
    const std::string end = "-----END CERTIFICATE-----";
    for (std::size_t at = pem.find(begin); at != std::string::npos; at = pem.find(begin, at)) {
        const std::size_t stop = pem.find(end, at);
        // A BEGIN without an END stops the scan; blocks before it stay added.
        if (stop == std::string::npos)
            break;
        const std::string block = pem.substr(at, stop + end.size() - at);
        // Moves past this block before any `continue`, or the next search would find the same
        // BEGIN again.
        at = stop + end.size();
        DWORD size = 0;
        // With no buffer, this call only reports the decoded size; the second one fills `der`.
        if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                                  CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr))
            continue;
        std::string der(size, '\0');
        // Replacing an existing copy lets a repeated run succeed and count it.
        if (CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                                 CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()),
                                 &size, nullptr, nullptr) &&
            CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING,
                                             reinterpret_cast<const BYTE*>(der.data()), size,
                                             CERT_STORE_ADD_REPLACE_EXISTING, nullptr))
            ++added;
    }
    CertCloseStore(root, 0);
    if (added == 0) {
        std::fprintf(stderr, "trust_test_ca: no certificate added\n");
        return 1;
    }
    return 0;
}
