// A receiver that never answers: one top-level window of the messenger's class whose
// WM_COPYDATA never returns, as any process could make. It prints "ready" once the window is
// there; the test ends it with TerminateProcess.
#include <windows.h>

#include <cstdio>

namespace {

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA)
        Sleep(INFINITE);
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int main() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"MsnMsgrUIManager";
    if (RegisterClassW(&windowClass) == 0 ||
        CreateWindowExW(0, L"MsnMsgrUIManager", nullptr, WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                        nullptr, instance, nullptr) == nullptr) {
        std::fprintf(stderr, "hung_receiver: no window (%lu)\n", GetLastError());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}
