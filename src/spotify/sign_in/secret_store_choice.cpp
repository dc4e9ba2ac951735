#include "spotify/sign_in/secret_store.h"

#include <cstdlib>
#include <string_view>

namespace tb {

namespace {

// Every call fails as a system without a store would, so the window signs in at every start
// and its debug log says why.
class NoSecretStore : public SecretStore {
public:
    std::optional<std::string> loadRefreshToken(const std::string&) override { refuse(); }
    void saveRefreshToken(const std::string&, const std::string&) override { refuse(); }
    void eraseRefreshToken(const std::string&) override { refuse(); }

private:
    [[noreturn]] static void refuse() {
        throw SecretStoreUnavailable("TUNEBEACON_SECRET_STORE=none: the sign-in is kept nowhere");
    }
};

} // namespace

std::unique_ptr<SecretStore> makeChosenSecretStore() {
    const char* choice = std::getenv("TUNEBEACON_SECRET_STORE");
    if (choice && std::string_view(choice) == "none")
        return std::make_unique<NoSecretStore>();
    return makePlatformSecretStore();
}

} // namespace tb
