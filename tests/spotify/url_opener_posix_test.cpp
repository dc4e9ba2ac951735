// The browser the program starts for the sign-in gets the user's environment, not the
// program's secrets and switches.
#include "common/utf.h"
#include "spotify/sign_in/browser_environment.h"
#include "spotify/sign_in/url_opener.h"
#include "support/eventually.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

namespace tb {
namespace {

bool has(const std::vector<std::string>& entries, const std::string& entry) {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

// The "=" is part of what must match, so PATH does not match an entry such as PATHEXT=x; rfind
// with position 0 looks only at the start of the entry.
bool hasName(const std::vector<std::string>& entries, const std::string& name) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
}

// Fills two switches through setOwnSwitch, one the user had set and one the user had not, then
// hands browserEnvironment a hand-made block and compares the whole result.
TEST(BrowserEnvironment, LeavesOutTheProgramsOwnAndPutsBackWhatItsSwitchesReplaced) {
    ::setenv("TB_TEST_SWITCH_WAS_SET", "the user's", 1);
    setOwnSwitch("TB_TEST_SWITCH_WAS_SET", "the program's");
    // Set twice on purpose: what is put back must be the user's value from before the first call,
    // not "the program's" that the second call replaced.
    setOwnSwitch("TB_TEST_SWITCH_WAS_SET", "the program's again");
    ::unsetenv("TB_TEST_SWITCH_WAS_UNSET");
    // The user had no value here, so nothing may be put back and the name must be missing from the
    // result altogether.
    setOwnSwitch("TB_TEST_SWITCH_WAS_UNSET", "the program's");
    EXPECT_STREQ(std::getenv("TB_TEST_SWITCH_WAS_SET"), "the program's again");

    // Built after the switches are set, so the block holds the program's current values, as the
    // real environment would. The strings are named because the array below keeps only their
    // c_str() pointers.
    const std::string switchNow =
        std::string("TB_TEST_SWITCH_WAS_SET=") + std::getenv("TB_TEST_SWITCH_WAS_SET");
    const std::string newSwitchNow =
        std::string("TB_TEST_SWITCH_WAS_UNSET=") + std::getenv("TB_TEST_SWITCH_WAS_UNSET");
    // Ends in nullptr like environ. The near misses mark the edge of the prefix: "TUNEBEACON_=" is
    // dropped though nothing follows the underscore, while TUNEBEACONX stays because it lacks the
    // underscore.
    const char* const environment[] = {"PATH=/usr/bin:/bin",
                                       "TUNEBEACON_CLIENT_SECRET=s3cret",
                                       "TUNEBEACON_CA_FILE=/tmp/ca.pem",
                                       "TUNEBEACON_=",
                                       "QTWEBENGINE_DISABLE_SANDBOX=1",
                                       "QTWEBENGINE_CHROMIUM_FLAGS=--user-flag",
                                       "TUNEBEACONX=not ours",
                                       switchNow.c_str(),
                                       newSwitchNow.c_str(),
                                       "HOME=/home/u",
                                       nullptr};
    const auto out = browserEnvironment(environment);
    // The comparison includes order: kept entries stay in their input order and the restored
    // user's value comes after them.
    EXPECT_EQ(out, (std::vector<std::string>{"PATH=/usr/bin:/bin",
                                             "QTWEBENGINE_CHROMIUM_FLAGS=--user-flag",
                                             "TUNEBEACONX=not ours", "HOME=/home/u",
                                             "TB_TEST_SWITCH_WAS_SET=the user's"}));
    ::unsetenv("TB_TEST_SWITCH_WAS_SET");
    ::unsetenv("TB_TEST_SWITCH_WAS_UNSET");
}

TEST(UrlOpener, TheBrowserGetsTheUriAndNoneOfTheProgramsSecretsOrSwitches) {
    // The process id keeps test programs running at the same time out of each other's folder.
    const auto dir =
        std::filesystem::temp_directory_path() / ("tb-browser-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto browser = dir / "browser";
    // The script writes env.part, then uri, and only then renames env.part to env. A rename within
    // one folder shows the file whole or not at all, so once env exists both files are complete.
    std::ofstream(browser) << "#!/bin/sh\n"
                              "env > \""
                           << dir.string()
                           << "/env.part\"\n"
                              "printf '%s' \"$1\" > \""
                           << dir.string()
                           << "/uri\"\n"
                              "mv \""
                           << dir.string() << "/env.part\" \"" << dir.string() << "/env\"\n";
    // A newly written file has no execute permission, and the script could not be started without
    // it.
    std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
    ::setenv("BROWSER", browser.c_str(), 1);
    ::setenv("TUNEBEACON_CLIENT_SECRET", "s3cret", 1);
    ::setenv("TUNEBEACON_CLIENT_ID", "0123456789abcdef0123456789abcdef", 1);
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    ::setenv("TB_TEST_USERS_OWN", "kept", 1);
    ::unsetenv("TB_TEST_OPENER_SWITCH");
    // Comes after the unsetenv, so there is no user's value to restore and the browser must not
    // see the name at all.
    setOwnSwitch("TB_TEST_OPENER_SWITCH", "offscreen");

    // The "&" and "%20" would show it if the address went through a shell unquoted or were decoded
    // on the way.
    const std::u16string uri = u"https://accounts.test/authorize?client_id=x&state=a%20b";
    std::atomic<bool> failed{false};
    makePlatformUrlOpener()->open(uri, [&](const std::u16string&) { failed = true; });
    // The script runs as a process of its own, so its files are awaited, not expected as soon as
    // open returns.
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir / "env"); }));

    std::ifstream in(dir / "env");
    std::vector<std::string> seen;
    for (std::string line; std::getline(in, line);)
        seen.push_back(line);
    std::ifstream uriFile(dir / "uri");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(uriFile), {}),
              "https://accounts.test/authorize?client_id=x&state=a%20b");
    for (const char* name : {"TUNEBEACON_CLIENT_SECRET", "TUNEBEACON_CLIENT_ID",
                             "QTWEBENGINE_DISABLE_SANDBOX", "TB_TEST_OPENER_SWITCH"})
        EXPECT_FALSE(hasName(seen, name)) << name;
    EXPECT_TRUE(has(seen, "TB_TEST_USERS_OWN=kept"));
    EXPECT_TRUE(hasName(seen, "PATH"));
    EXPECT_STREQ(std::getenv("TUNEBEACON_CLIENT_SECRET"), "s3cret") << "the program keeps its own";
    EXPECT_FALSE(failed.load()) << "a browser that started and ended well is no failure";

    for (const char* name :
         {"BROWSER", "TUNEBEACON_CLIENT_SECRET", "TUNEBEACON_CLIENT_ID",
          "QTWEBENGINE_DISABLE_SANDBOX", "TB_TEST_USERS_OWN", "TB_TEST_OPENER_SWITCH"})
        ::unsetenv(name);
    std::filesystem::remove_all(dir);
}

// The sign-in says why no browser came up, so the user can act on it.
TEST(UrlOpener, ABrowserThatCannotStartOrEndsInFailureIsReportedOnce) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("tb-nobrowser-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto failing = dir / "failing-browser";
    std::ofstream(failing) << "#!/bin/sh\nexit 4\n";
    std::filesystem::permissions(failing, std::filesystem::perms::owner_all);
    // Each case pairs a BROWSER value with the exact reason expected: a path where no file exists,
    // and a script whose "exit 4" must come back as "ended with status 4".
    const struct {
        std::string browser;
        std::u16string why;
    } cases[] = {
        {(dir / "missing").string(),
         u"there is no program " + fromUtf8((dir / "missing").string())},
        {failing.string(), fromUtf8(failing.string()) + u" ended with status 4"},
    };
    for (const auto& c : cases) {
        ::setenv("BROWSER", c.browser.c_str(), 1);
        // Guards reasons, which the callback may fill from another thread while this one polls.
        std::mutex mutex;
        std::vector<std::u16string> reasons;
        makePlatformUrlOpener()->open(u"https://accounts.test/authorize",
                                      [&](const std::u16string& why) {
                                          std::lock_guard lock(mutex);
                                          reasons.push_back(why);
                                      });
        EXPECT_TRUE(eventually([&] {
            std::lock_guard lock(mutex);
            return !reasons.empty();
        })) << c.browser;
        // Declared after the mutex and the list, so it is released before they are destroyed.
        // Comparing the whole list also fails on a second report that has arrived by now.
        std::lock_guard lock(mutex);
        EXPECT_EQ(reasons, std::vector<std::u16string>{c.why}) << c.browser;
    }
    ::unsetenv("BROWSER");
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace tb
