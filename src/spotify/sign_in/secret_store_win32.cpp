// The Credential Manager: one generic credential per Client ID, for this user on this
// machine (it does not roam with the profile), the token as its blob.
#include "spotify/sign_in/secret_store.h"

#include "common/utf.h"

#include <windows.h>

#include <wincred.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tb {

namespace {

// The key that load, save and erase share: "ab12" gives "Tunebeacon/Spotify/ab12". The units are
// copied one by one, which works because wchar_t has 16 bits on Windows.
std::wstring targetName(const std::string& clientId) {
    const std::u16string id = fromUtf8(clientId);
    return L"Tunebeacon/Spotify/" + std::wstring(id.begin(), id.end());
}

// Turns a system error code into readable text, such as "Access is denied (error 5)" for code 5 on
// an English system; a code without a text gives just "error" and its number.
std::string systemText(DWORD code) {
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and the buffer argument
    // takes the address of our pointer, hence the cast; LocalFree gives the memory back.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::u16string message(text ? reinterpret_cast<const char16_t*>(text) : u"", length);
    if (text)
        LocalFree(text);
    // System messages usually end in a full stop and a line break, which would otherwise stand
    // before the number.
    while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r' ||
                                message.back() == u' ' || message.back() == u'.'))
        message.pop_back();
    const std::string number = "error " + std::to_string(code);
    return message.empty() ? number : toUtf8(message) + " (" + number + ")";
}

[[noreturn]] void unavailable(std::string_view what, DWORD code) {
    throw SecretStoreUnavailable("the Credential Manager " + std::string(what) + ": " +
                                 systemText(code));
}

// A credential as CredReadW hands it out, wiped before it goes back.
struct CredentialFree {
    // The wipe must come before CredFree, after which the blob's memory is no longer ours to
    // touch.
    void operator()(CREDENTIALW* credential) const {
        if (credential->CredentialBlob)
            SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
        CredFree(credential);
    }
};

// Each call holds the mutex throughout and reads GetLastError right after the Credential Manager
// function, before anything else can replace the code.
class CredentialManagerStore : public SecretStore {
public:
    std::optional<std::string> loadRefreshToken(const std::string& clientId) override {
        std::lock_guard lock(mutex_);
        const std::wstring target = targetName(clientId);
        CREDENTIALW* raw = nullptr;
        if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &raw)) {
            const DWORD code = GetLastError();
            if (code == ERROR_NOT_FOUND)
                return std::nullopt;
            unavailable("did not give the stored sign-in", code);
        }
        const std::unique_ptr<CREDENTIALW, CredentialFree> credential(raw);
        // The blob carries no terminator; its size alone marks the end of the token.
        return std::string(reinterpret_cast<const char*>(credential->CredentialBlob),
                           credential->CredentialBlobSize);
    }

    void saveRefreshToken(const std::string& clientId, const std::string& token) override {
        std::lock_guard lock(mutex_);
        // These strings are not const because CREDENTIALW takes writable pointers, and they must
        // live until CredWriteW returns.
        std::wstring target = targetName(clientId);
        std::wstring user = L"Spotify";
        std::wstring comment = L"Tunebeacon Spotify sign-in";
        // CREDENTIALW wants a writable blob; the copy is wiped whatever happens.
        std::vector<BYTE> blob(token.begin(), token.end());
        CREDENTIALW credential{};
        credential.Type = CRED_TYPE_GENERIC;
        credential.TargetName = target.data();
        credential.Comment = comment.data();
        credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
        credential.CredentialBlob = blob.data();
        credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
        credential.UserName = user.data();
        // Replaces an earlier credential of the same target name and type.
        const BOOL written = CredWriteW(&credential, 0);
        // Taken before the wipe, since later calls may change it; it means something only when the
        // write failed.
        const DWORD code = GetLastError();
        SecureZeroMemory(blob.data(), blob.size());
        if (!written)
            unavailable("did not store the sign-in", code);
    }

    void eraseRefreshToken(const std::string& clientId) override {
        std::lock_guard lock(mutex_);
        const std::wstring target = targetName(clientId);
        if (!CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) {
            const DWORD code = GetLastError();
            // A credential that is already gone counts as removed, so erasing twice is no error.
            if (code != ERROR_NOT_FOUND)
                unavailable("did not remove the stored sign-in", code);
        }
    }

private:
    std::mutex mutex_;
};

} // namespace

std::unique_ptr<SecretStore> makePlatformSecretStore() {
    return std::make_unique<CredentialManagerStore>();
}

} // namespace tb
