// The Windows program: the Win32 front end around the portable core.
#include "shell/debug_mode.h"
#include "shell/program_entry.h"
#include "shell/win32/win32_front_end.h"
#include "shell/win32/win32_text.h"
#include "spotify/rest_client.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The arguments as the shell splits them: at blanks, with double quotes removed.
std::u16string firstArgument() {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args)
        return {};
    std::u16string first = count > 1 ? tb::fromWide(args[1]) : std::u16string();
    LocalFree(args);
    return first;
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
    const std::u16string first = firstArgument();
    const bool debug = tb::isDebugMode(first);
    if (debug)
        connectStandardError();
    int code = 0;
    {
        tb::Win32FrontEnd frontEnd(debug);
        code = tb::runProgram(frontEnd, first);
        // A request still hanging on the network is abandoned: its worker may not touch the
        // program's objects while they are torn down.
        if (tb::runningRequestWorkers() > 0) {
            std::fflush(nullptr);
            std::_Exit(code);
        }
    }
    return code;
}
