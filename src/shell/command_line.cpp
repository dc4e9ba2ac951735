/*
 * Picks what the program should do from its arguments and builds the texts for help and version.
 * The help is put together when asked for, so the redirect address and the registration file's
 * path in it come from the same functions the program provides for them.
 */
#include "shell/command_line.h"

#include "common/utf.h"
#include "common/version.h"
#include "spotify/sign_in/client_registration.h"
#include "spotify/sign_in/sign_in_help.h"

#include <algorithm>

namespace tb {

CommandLineRequest commandLineRequest(const std::vector<std::string_view>& arguments) {
    // The first match wins: "--version --help" gives Version. Only exact spellings count, and
    // anything else falls through to Run.
    for (const auto argument : arguments) {
        if (argument == "--help")
            return CommandLineRequest::Help;
        if (argument == "--version")
            return CommandLineRequest::Version;
    }
    return CommandLineRequest::Run;
}

std::string versionText() {
    return std::string("Tunebeacon ") + kVersion + "\n";
}

std::string helpText() {
    const std::string redirectUri = "http://127.0.0.1:" + std::to_string(redirectPort());
    std::string help =
        "Usage: tunebeacon [-debug] [--help] [--version]\n"
        "\n"
        "Tunebeacon sits in the tray, signs you in to Spotify, polls what you are playing and\n"
        "keeps the instant messenger's \"Now Playing\" line in step with it.\n"
        "\n"
        "With the Spotify program on this computer nothing needs to be registered: by default\n"
        "Tunebeacon also follows what that program plays, without signing in. A Spotify app's\n"
        "Client ID is needed only to follow what your account plays elsewhere (the Web API).\n"
        "\n"
        "Options:\n"
        "  -debug     only as the first argument: adds the DEBUG page (the log, the Now Playing\n"
        "             tools and the language dump)\n"
        "  --help     prints this text and ends\n"
        "  --version  prints the version and ends\n"
        "Other arguments are ignored.\n"
        "\n"
        "Signing in:\n";
    // The window's registration steps, indented like the rest.
    const std::string steps = toUtf8(
        signInHelp(SignInTexts{}, fromUtf8(redirectUri), fromUtf8(clientRegistrationPath())));
    // Indents line by line and leaves blank lines without trailing spaces. For "a\n\nb", at goes
    // 0, 2, 3: the first pass adds "  a", the second has end equal to at and adds only the
    // newline, and the third finds no newline, so min gives end 4. Then at is 5, past the size,
    // and the loop stops.
    for (std::size_t at = 0; at < steps.size();) {
        const std::size_t end = std::min(steps.find('\n', at), steps.size());
        if (end > at)
            help += "  " + steps.substr(at, end - at);
        help += "\n";
        at = end + 1;
    }
    // The last step already ended its line, so this leading newline makes a blank one.
    help += "\n  A client secret is optional (TUNEBEACON_CLIENT_SECRET, or a line\n"
            "  client_secret=... in that file when only you can read it); without one the\n"
            "  program signs in with PKCE.\n"
            "\n";
    help += platformHelpText();
    return help;
}

} // namespace tb
