// The Secret Service store where there is none to be had, and where the keyring keeps what
// it is given. Each suite runs in the setting CTest gives it (tests/spotify/CMakeLists.txt)
// and is skipped anywhere else, so that running the program by hand never writes to the
// keyring of the user at the machine.
#include "spotify/secret_store_test_support.h"
#include "spotify/sign_in/secret_store.h"
#include "support/fixtures.h"
#include "support/no_session_bus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>

namespace tb {

namespace test {

std::string whyTheStoreIsNotThrowAway() {
    if (std::getenv("TUNEBEACON_TEST_SECRET_SERVICE_HOME"))
        return "";
    return "runs beside the private Secret Service of tests/support/with_secret_service.sh only";
}

} // namespace test

namespace {

namespace fs = std::filesystem;
using test::refreshTokenLike;

const std::string clientId = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

bool inSetting(const char* setting) {
    const char* given = std::getenv("TUNEBEACON_TEST_WITHOUT_SECRET_SERVICE");
    return given && std::string(given) == setting;
}

// Each call gives up with the store's own error, whose message says why and holds no secret.
void expectEveryCallUnavailable(const std::string& cause) {
    const auto store = makePlatformSecretStore();
    const std::string token = refreshTokenLike('s');
    const struct {
        const char* call;
        std::function<void()> run;
    } calls[] = {
        {"load", [&] { store->loadRefreshToken(clientId); }},
        {"save", [&] { store->saveRefreshToken(clientId, token); }},
        {"erase", [&] { store->eraseRefreshToken(clientId); }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.call);
        try {
            c.run();
            ADD_FAILURE() << "no SecretStoreUnavailable";
        } catch (const SecretStoreUnavailable& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(cause), std::string::npos) << message;
            EXPECT_EQ(message.find(token), std::string::npos) << "the message holds the token";
        }
    }
}

TEST(SecretServiceWithoutBus, EveryCallFailsAtOnceAndNoBusIsStarted) {
    if (!inSetting("no-bus"))
        GTEST_SKIP() << "runs with TUNEBEACON_TEST_WITHOUT_SECRET_SERVICE=no-bus only";
    NoSessionBus noBus;
    const struct {
        NoSessionBus::Setting setting;
        const char* cause;
    } settings[] = {
        {NoSessionBus::nothingNamed, "no D-Bus session bus"},
        {NoSessionBus::namedBusGone, "session bus"},
        {NoSessionBus::onlyAutolaunch, "no D-Bus session bus"},
    };
    // Every way of having no bus, each with what the error says of it.
    static_assert(std::size(settings) == std::size(NoSessionBus::settings));
    for (const auto& s : settings) {
        SCOPED_TRACE(s.setting.name);
        noBus.use(s.setting);
        expectEveryCallUnavailable(s.cause);
    }
    EXPECT_FALSE(noBus.dbusLaunchRan()) << "dbus-launch was started";
}

TEST(SecretServiceWithoutProvider, EveryCallFailsAtOnce) {
    if (!inSetting("no-provider"))
        GTEST_SKIP() << "runs on a private session bus with no Secret Service only";
    // Nothing owns the name and the bus has no service to start for it.
    expectEveryCallUnavailable("org.freedesktop.secrets");
}

TEST(SecretServiceKeyring, KeepsTheTokenInTheKeyringAndInNoFileInTheClear) {
    const std::string why = test::whyTheStoreIsNotThrowAway();
    if (!why.empty())
        GTEST_SKIP() << why;
    const fs::path home = std::getenv("TUNEBEACON_TEST_SECRET_SERVICE_HOME");
    const fs::path keyring = home / ".local/share/keyrings/login.keyring";
    const std::string before = fs::exists(keyring) ? readFile(keyring.string()) : "";
    const std::string token = refreshTokenLike('k');

    const auto store = makePlatformSecretStore();
    store->saveRefreshToken(clientId, token);
    // The keyring file changed, so what is looked for below was written somewhere.
    ASSERT_TRUE(fs::exists(keyring));
    EXPECT_NE(readFile(keyring.string()), before);
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
        if (!entry.is_regular_file())
            continue;
        EXPECT_EQ(readFile(entry.path().string()).find(token), std::string::npos)
            << entry.path() << " holds the token as it is";
    }
    store->eraseRefreshToken(clientId);
}

} // namespace
} // namespace tb
