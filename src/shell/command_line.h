// What the command line asks for before the program starts: --help and --version are
// answered on standard output and end the run, wherever they stand. Every other argument,
// "-debug" first among them, is left to the start-up, which ignores the ones it does not know.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tb {

enum class CommandLineRequest { Run, Help, Version };

// The arguments after the program's name; the first of --help and --version counts.
CommandLineRequest commandLineRequest(const std::vector<std::string_view>& arguments);

// "Tunebeacon 1.2.1.7" and a line end.
std::string versionText();

// The options, the sign-in steps with this machine's redirect URI and client file, the
// environment variables the program reads and the files it uses. UTF-8.
std::string helpText();

// The part of the help that differs by platform: its environment variables and files.
std::string platformHelpText();

} // namespace tb
