// The program itself with --help and --version: both print to standard output and end with
// success before any window or display is needed, whatever else stands on the line.
#include "common/config_folder_posix.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace tb {
namespace {

struct Outcome {
    int status = -1;
    std::string out;
};

// The program without a display; `timeout` ends it should it start up instead of answering.
// environment: arguments of env(1) that change it further, such as "-u HOME X=1".
Outcome runProgram(const std::string& arguments, const std::string& environment = "") {
    const std::string command = "env " + environment +
                                " env -u DISPLAY -u WAYLAND_DISPLAY -u TUNEBEACON_REDIRECT_PORT "
                                "QT_QPA_PLATFORM=offscreen "
                                "timeout 60 '" TUNEBEACON_PROGRAM "' " +
                                arguments + " 2>/dev/null";
    Outcome run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(ProgramCommandLine, HelpAndVersionAnswerAndEnd) {
    const struct {
        const char* arguments;
        const char* expected; // the whole output, or its start followed by "..."
    } cases[] = {
        {"--version", "Tunebeacon " TUNEBEACON_VERSION "\n"},
        {"-debug --version", "Tunebeacon " TUNEBEACON_VERSION "\n"},
        {"--help", "Usage: tunebeacon ..."},
        {"-debug --unknown --help", "Usage: tunebeacon ..."},
    };
    for (const auto& c : cases) {
        const Outcome run = runProgram(c.arguments);
        EXPECT_EQ(run.status, 0) << c.arguments;
        std::string expected = c.expected;
        if (expected.size() > 3 && expected.substr(expected.size() - 3) == "...") {
            expected.resize(expected.size() - 3);
            EXPECT_EQ(run.out.substr(0, expected.size()), expected) << c.arguments;
            EXPECT_NE(run.out.find("http://127.0.0.1:9090"), std::string::npos) << c.arguments;
        } else {
            EXPECT_EQ(run.out, expected) << c.arguments;
        }
    }
}

// The folder --help names for a file of the program's own, from the line that ends in its name.
std::string folderOf(const std::string& help, const std::string& file) {
    const auto at = help.find("/" + file + "\n");
    if (at == std::string::npos)
        return "(" + file + " not named)";
    const auto start = help.rfind(' ', at) + 1;
    return help.substr(start, at - start);
}

// The settings and the client registration live in one folder, whatever the environment.
TEST(ProgramCommandLine, HelpNamesOneFolderForSettingsAndClientRegistration) {
    const std::string accountConfig = accountHomeFolder() + "/.config/tunebeacon";
    const struct {
        const char* environment;
        std::string folder;
    } cases[] = {
        {"-u XDG_CONFIG_HOME HOME=/home/someone", "/home/someone/.config/tunebeacon"},
        {"XDG_CONFIG_HOME= HOME=/home/someone", "/home/someone/.config/tunebeacon"},
        {"XDG_CONFIG_HOME=relative/cfg HOME=/home/someone", "/home/someone/.config/tunebeacon"},
        {"XDG_CONFIG_HOME=/srv/cfg HOME=/home/someone", "/srv/cfg/tunebeacon"},
        {"-u HOME XDG_CONFIG_HOME=relative/cfg", accountConfig},
        {"XDG_CONFIG_HOME= HOME=", accountConfig},
    };
    for (const auto& c : cases) {
        const Outcome run = runProgram("--help", c.environment);
        EXPECT_EQ(run.status, 0) << c.environment;
        EXPECT_EQ(folderOf(run.out, "settings.reg"), c.folder) << c.environment;
        EXPECT_EQ(folderOf(run.out, "client.ini"), c.folder) << c.environment;
    }
}

} // namespace
} // namespace tb
