// The Linux program's --help against its own sources (the Windows help names the Windows
// program's variables and files, and is checked under Wine).
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace tb {
namespace {

// Every environment variable named in the program's own sources (a literal handed to getenv or
// one of the helpers around it) is in the help.
TEST(CommandLine, HelpNamesEveryEnvironmentVariableTheProgramReads) {
    const std::regex read(
        R"(\b(?:getenv|unsetOrEmpty|env|override\([^,]*,)\s*\(?\s*\"([A-Z][A-Z0-9_]*)\")");
    std::set<std::string> names;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(TUNEBEACON_SOURCE_DIR "/src")) {
        const std::string file = entry.path().filename().string();
        if (!entry.is_regular_file() || file.find("_win32") != std::string::npos)
            continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        for (std::sregex_iterator it(source.begin(), source.end(), read), end; it != end; ++it)
            names.insert((*it)[1]);
    }
    EXPECT_GE(names.size(), 10u) << "the search no longer finds the program's variables";
    const std::string help = helpText();
    for (const auto& name : names)
        EXPECT_TRUE(std::regex_search(help, std::regex("(^|[^A-Z_])" + name + "([^A-Z_]|$)")))
            << name << " is read but not in --help";
    for (auto part : {"-debug", "--help", "--version", "http://127.0.0.1:", "client_id=",
                      "https://developer.spotify.com/dashboard", "settings.reg"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
}

} // namespace
} // namespace tb
