// What ShellExecuteW starts inherits the process's environment block: the program's own
// variables are out of it, while the program still reads them.
#include "common/utf.h"
#include "spotify/sign_in/url_opener.h"
#include "support/eventually.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <windows.h>

namespace tb {
namespace {

TEST(ShellUrlOpener, TheProgramItStartsGetsNoneOfTheProgramsOwnVariables) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tb-opener-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(dir);
    // Stands in for the browser: records the environment it was started with.
    std::ofstream(dir / "browser.cmd", std::ios::binary)
        << "@set > \"%~dp0env.part\"\r\n@echo END>> \"%~dp0env.part\"\r\n"
           "@move /y \"%~dp0env.part\" \"%~dp0env.txt\" > nul\r\n";
    _putenv("TUNEBEACON_CLIENT_SECRET=s3cret");
    _putenv("tunebeacon_ca_file=C:\\ca.pem");
    _putenv("TB_TEST_USERS_OWN=kept");

    bool failed = false;
    makePlatformUrlOpener()->open(fromUtf8((dir / "browser.cmd").string()),
                                  [&](const std::u16string&) { failed = true; });
    EXPECT_FALSE(failed);
    std::vector<std::string> seen;
    // Read once the recorder has written its last line.
    ASSERT_TRUE(eventually([&] {
        std::ifstream in(dir / "env.txt");
        seen.clear();
        for (std::string line; std::getline(in, line);)
            seen.push_back(line.substr(0, line.find('\r')));
        return !seen.empty() && seen.back() == "END";
    }));
    // Names only in a failure's message: a value may be a secret.
    bool users = false;
    std::string names;
    for (const auto& line : seen) {
        std::string upper = line.substr(0, line.find('='));
        names += upper + "\n";
        for (auto& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_NE(upper.rfind("TUNEBEACON_", 0), 0u) << upper;
        users = users || line == "TB_TEST_USERS_OWN=kept";
    }
    EXPECT_TRUE(users) << "the user's own variables stay; seen:\n" << names;
    ASSERT_NE(std::getenv("TUNEBEACON_CLIENT_SECRET"), nullptr);
    EXPECT_STREQ(std::getenv("TUNEBEACON_CLIENT_SECRET"), "s3cret") << "the program keeps its own";

    _putenv("TUNEBEACON_CLIENT_SECRET=");
    _putenv("tunebeacon_ca_file=");
    _putenv("TB_TEST_USERS_OWN=");
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

TEST(ShellUrlOpener, WhatCannotBeOpenedIsReportedOnceWithAReason) {
    std::vector<std::u16string> reasons;
    makePlatformUrlOpener()->open(u"C:\\tb-no-such-folder\\no-such-browser.exe",
                                  [&](const std::u16string& why) { reasons.push_back(why); });
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_FALSE(reasons[0].empty());
}

} // namespace
} // namespace tb
