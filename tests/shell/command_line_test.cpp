// --help and --version: found wherever they stand, and what they print.
#include "common/utf.h"
#include "shell/command_line.h"
#include "shell/main_form_design.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace tb {
namespace {

// Arguments are matched exactly, so another case, a single dash or a trailing "=" starts the
// program. When both words are given the first one wins: --version --help gives Version.
TEST(CommandLine, HelpAndVersionCountAnywhereAndEverythingElseStartsTheProgram) {
    using R = CommandLineRequest;
    const struct {
        std::vector<std::string_view> arguments;
        R expected;
    } cases[] = {
        {{}, R::Run},
        {{"-debug"}, R::Run},
        {{"--unknown", "-x", "file"}, R::Run},
        {{"-help"}, R::Run},
        {{"--HELP"}, R::Run},
        {{"--help="}, R::Run},
        {{"--help"}, R::Help},
        {{"--version"}, R::Version},
        {{"-debug", "--help"}, R::Help},
        {{"--unknown", "--version"}, R::Version},
        {{"--version", "--help"}, R::Version},
        {{"--help", "--version"}, R::Help},
    };
    for (const auto& c : cases) {
        // Joins the arguments so that a failure names its case.
        std::string shown;
        for (auto a : c.arguments)
            shown += std::string(a) + " ";
        EXPECT_EQ(commandLineRequest(c.arguments), c.expected) << shown;
    }
}

// Someone with the Spotify program at hand reads that they can start at once, before the
// registration steps.
TEST(CommandLine, HelpSaysFirstThatTheSpotifyProgramNeedsNoRegistration) {
    const std::string help = helpText();
    const auto noRegistration = help.find("With the Spotify program on this computer nothing");
    ASSERT_NE(noRegistration, std::string::npos);
    EXPECT_LT(noRegistration, help.find("Options:"));
    EXPECT_LT(noRegistration, help.find("Signing in:"));
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix.
    EXPECT_EQ(help.rfind("Usage: tunebeacon", 0), 0u);
}

TEST(CommandLine, VersionIsTheOneOnTheAboutPage) {
    const std::string version = versionText();
    ASSERT_EQ(version.rfind("Tunebeacon ", 0), 0u);
    ASSERT_EQ(version.back(), '\n');
    // Takes off the 11 characters of "Tunebeacon " and the final newline, 12 in all: "Tunebeacon
    // 1.2\n" has 15 characters and leaves the 3 of "1.2". The assertions above make sure both
    // parts are there to remove.
    EXPECT_EQ(fromAscii(version.substr(11, version.size() - 12)), std::u16string(kVersionText));
}

} // namespace
} // namespace tb
