// The Secret Service store where there is none to be had, and where the keyring keeps what
// it is given. Each suite runs in the setting CTest gives it (tests/spotify/CMakeLists.txt)
// and is skipped anywhere else, so that running the program by hand never writes to the
// keyring of the user at the machine.
#include "spotify/secret_store_test_support.h"
#include "spotify/sign_in/secret_store.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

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
    // GDBus falls back to dbus-launch when nothing names a bus and there is a display; this
    // one notes that it ran.
    const fs::path work = fs::temp_directory_path() / ("tb-no-bus-" + std::to_string(getpid()));
    fs::create_directories(work / "bin");
    fs::create_directories(work / "run");
    const fs::path started = work / "dbus-launch-ran";
    std::ofstream(work / "bin" / "dbus-launch")
        << "#!/bin/sh\ntouch '" << started.string() << "'\nexit 1\n";
    fs::permissions(work / "bin" / "dbus-launch", fs::perms::owner_all);
    setenv("PATH", ((work / "bin").string() + ":" + std::getenv("PATH")).c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (work / "run").c_str(), 1);
    setenv("DISPLAY", ":0", 1);

    const struct {
        const char* setting;
        const char* address; // null: not set
        const char* cause;
    } settings[] = {
        {"nothing names a bus", nullptr, "no D-Bus session bus"},
        {"the bus named is gone", "unix:path=/nonexistent/tunebeacon-test-bus", "session bus"},
        {"only autolaunch is named", "autolaunch:", "no D-Bus session bus"},
    };
    for (const auto& s : settings) {
        SCOPED_TRACE(s.setting);
        if (s.address)
            setenv("DBUS_SESSION_BUS_ADDRESS", s.address, 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        expectEveryCallUnavailable(s.cause);
    }
    EXPECT_FALSE(fs::exists(started)) << "dbus-launch was started";
    fs::remove_all(work);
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
