// The platform's own store of secrets, which keeps the Spotify sign-in across runs: the
// Secret Service on Linux, the Credential Manager on Windows. One refresh token is kept per
// Client ID; nothing else is stored.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace tb {

// The store cannot be reached (no session bus, no provider, no credential manager) or
// refused the request. The message names the cause, never the secret.
class SecretStoreUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // Each call blocks until the store answers, which may take a while (the desktop may ask
    // the user to unlock the keyring), so the program calls them off the user-interface
    // thread. Any thread, one call at a time or several: implementations serialize them.
    // Throws SecretStoreUnavailable.

    // The refresh token stored for this Client ID; none when nothing is stored.
    virtual std::optional<std::string> loadRefreshToken(const std::string& clientId) = 0;
    // Stores it in place of any earlier one for this Client ID.
    virtual void saveRefreshToken(const std::string& clientId, const std::string& token) = 0;
    // Removes what is stored for this Client ID; nothing stored is not an error.
    virtual void eraseRefreshToken(const std::string& clientId) = 0;
};

// This platform's store; its calls throw SecretStoreUnavailable where the system has none.
std::unique_ptr<SecretStore> makePlatformSecretStore();

// The store the program uses: this platform's, or none at all where TUNEBEACON_SECRET_STORE
// is "none" (a try-out run, such as tools/demo, keeps its stand-in sign-in out of the user's
// keyring that way).
std::unique_ptr<SecretStore> makeChosenSecretStore();

} // namespace tb
