// The Windows program: the Win32 front end around the portable core.
#include "common/utf.h"
#include "shell/command_line.h"
#include "shell/debug_mode.h"
#include "shell/program_entry.h"
#include "shell/single_instance.h"
#include "shell/win32/win32_front_end.h"
#include "shell/win32/win32_text.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The arguments after the program's name as the shell splits them: at blanks, with double
// quotes removed.
std::vector<std::u16string> arguments() {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args)
        return {};
    std::vector<std::u16string> out;
    for (int i = 1; i < count; ++i)
        out.push_back(tb::fromWide(args[i]));
    LocalFree(args);
    return out;
}

// --help and --version answer on the standard output the caller handed over, else in the
// console the program was started from, else (started from the desktop) in a message box.
void answer(const std::string& utf8) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE) {
        std::fputs(utf8.c_str(), stdout);
        std::fflush(stdout);
        return;
    }
    FILE* stream = nullptr;
    if (AttachConsole(ATTACH_PARENT_PROCESS) && freopen_s(&stream, "CONOUT$", "w", stdout) == 0) {
        std::fputs(utf8.c_str(), stdout);
        std::fflush(stdout);
        return;
    }
    const std::u16string text = tb::fromUtf8(utf8);
    MessageBoxW(nullptr, tb::wide(text), L"Tunebeacon", MB_OK | MB_ICONINFORMATION);
}

// A program of the windows subsystem writes to a standard error it was handed (a harness or
// a shell that redirects it). Started from a console without one, the debug log goes to
// that console; Ctrl+C there then must not end a program that lives in the tray.
void connectStandardError() {
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err != nullptr && err != INVALID_HANDLE_VALUE)
        return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    SetConsoleCtrlHandler(nullptr, TRUE);
    FILE* stream = nullptr;
    freopen_s(&stream, "CONOUT$", "w", stderr);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const std::vector<std::u16string> args = arguments();
    std::vector<std::string> utf8;
    for (const auto& arg : args)
        utf8.push_back(tb::toUtf8(arg));
    switch (tb::commandLineRequest(std::vector<std::string_view>(utf8.begin(), utf8.end()))) {
    case tb::CommandLineRequest::Help:
        answer(tb::helpText());
        return 0;
    case tb::CommandLineRequest::Version:
        answer(tb::versionText());
        return 0;
    case tb::CommandLineRequest::Run:
        break;
    }
    // A second start for this user hands over to the copy that runs, before any window.
    const auto instance = tb::makePlatformSingleInstance();
    if (!instance->claim())
        return 0;
    const std::u16string first = args.empty() ? std::u16string() : args.front();
    const bool debug = tb::isDebugMode(first);
    if (debug)
        connectStandardError();
    int code = 0;
    {
        tb::Win32FrontEnd frontEnd(debug);
        code = tb::runProgram(frontEnd, first, instance.get());
        // A request still hanging on the network is abandoned: its worker may not touch the
        // program's objects while they are torn down.
        if (tb::requestsStillRunning()) {
            std::fflush(nullptr);
            std::_Exit(code);
        }
    }
    return code;
}
