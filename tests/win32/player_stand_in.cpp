// Stands in for the Spotify desktop program, built as Spotify.exe: one visible top-level window
// whose title is what the program shows ("Spotify Premium" while idle, "Artist - Title" while
// it plays). Beside it, as the real program has, a hidden window with a title of its own, which
// a follower must not take for the main window.
//
// The title changes on command: a test sends WM_SETTEXT to the visible window; with --stdin
// each line of standard input (UTF-8) becomes the title, and the line "exit" ends the program;
// with --cycle MS the title steps through a few tracks every MS milliseconds by itself, so a
// measurement of the follower's cost has no other program's work in it. WM_CLOSE ends it.
#include <windows.h>

#include <cstdio>
#include <iterator>
#include <string>

namespace {

constexpr wchar_t kClass[] = L"TunebeaconPlayerStandIn";
constexpr UINT kSetTitle = WM_APP + 1;
constexpr UINT_PTR kCycleTimer = 1;
const wchar_t* const kCycle[] = {L"Ida Marsh - Northern Lanterns", L"Spotify Premium",
                                 L"A, B - Song with \U0001F600", L"Ida Marsh - Salt Roads"};
std::size_t cycled = 0;

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kSetTitle: {
        auto* title = reinterpret_cast<std::wstring*>(lParam);
        SetWindowTextW(window, title->c_str());
        delete title;
        return 0;
    }
    case WM_TIMER:
        SetWindowTextW(window, kCycle[cycled++ % std::size(kCycle)]);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Standard input, when there is one, as commands for the window.
DWORD WINAPI readCommands(void* param) {
    const auto window = static_cast<HWND>(param);
    char line[4096];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (text == "exit")
            break;
        std::wstring title(static_cast<std::size_t>(text.size()) + 1, L'\0');
        title.resize(static_cast<std::size_t>(
            MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                title.data(), static_cast<int>(title.size()))));
        PostMessageW(window, kSetTitle, 0, reinterpret_cast<LPARAM>(new std::wstring(title)));
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    bool commandsOnInput = false;
    UINT cycleMs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--stdin")
            commandsOnInput = true;
        else if (argument == "--cycle" && i + 1 < argc)
            cycleMs = static_cast<UINT>(std::stoul(argv[++i]));
    }
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kClass;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    if (RegisterClassW(&windowClass) == 0)
        return 1;
    // Created first, so a search that takes the first window of the program meets it first.
    CreateWindowExW(0, kClass, L"Hidden - Helper", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                    nullptr, instance, nullptr);
    HWND window = CreateWindowExW(0, kClass, L"Spotify Premium", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  40, 40, 320, 200, nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
        return 1;
    if (cycleMs > 0)
        SetTimer(window, kCycleTimer, cycleMs, nullptr);
    if (commandsOnInput)
        CloseHandle(CreateThread(nullptr, 0, readCommands, window, 0, nullptr));
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
