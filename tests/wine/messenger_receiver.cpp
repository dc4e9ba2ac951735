// Stands in for the messenger: two top-level windows of its class, each writing every
// WM_COPYDATA it gets to the record file as a line
//   <window 1 or 2> <dwData> <cbData> <the bytes as lowercase hex>
// flushed before the message returns, so a sender that got its answer finds the line there.
// With "--message-only" after the file, a third window, message-only (parent HWND_MESSAGE), as
// programs that take the message for their users make it, records as window 3.
// With "--slow", each WM_COPYDATA takes 2 s after it is recorded, during which the windows'
// thread goes on handling its messages (a block sent meanwhile is recorded at once): a window
// the system never counts as hung, yet that answers late. Its windows record as s1, s2 (s3), so
// that receivers sharing one record file tell the slow ones apart.
// Prints "ready" once its windows are there, so a test can time what reaches them from then on.
// Ends when all its windows are closed (WM_CLOSE).
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

std::FILE* record = nullptr;
int openWindows = 0;
bool slow = false;

// Handles the thread's messages until the time has passed, or the thread is to end.
void pumpFor(DWORD milliseconds) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    for (ULONGLONG now; (now = GetTickCount64()) < end;) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(message.wParam)); // for the main loop
                return;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COPYDATA: {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        const auto index = static_cast<int>(GetWindowLongPtrW(window, GWLP_USERDATA));
        std::fprintf(record, "%s%d %llu %lu ", slow ? "s" : "", index,
                     static_cast<unsigned long long>(data->dwData), data->cbData);
        const auto* bytes = static_cast<const unsigned char*>(data->lpData);
        for (DWORD i = 0; i < data->cbData; ++i)
            std::fprintf(record, "%02x", bytes[i]);
        std::fprintf(record, "\n");
        std::fflush(record);
        if (slow)
            pumpFor(2000);
        return TRUE;
    }
    case WM_DESTROY:
        if (--openWindows == 0)
            PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

int main(int argc, char** argv) {
    bool messageOnly = false;
    bool understood = argc >= 2;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--message-only") == 0)
            messageOnly = true;
        else if (std::strcmp(argv[i], "--slow") == 0)
            slow = true;
        else
            understood = false;
    }
    if (!understood) {
        std::fprintf(stderr, "usage: messenger_receiver RECORD_FILE [--message-only] [--slow]\n");
        return 2;
    }
    record = std::fopen(argv[1], "ab");
    if (record == nullptr) {
        std::fprintf(stderr, "messenger_receiver: cannot open %s\n", argv[1]);
        return 1;
    }
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"MsnMsgrUIManager";
    if (RegisterClassW(&windowClass) == 0) {
        std::fprintf(stderr, "messenger_receiver: RegisterClassW failed (%lu)\n", GetLastError());
        return 1;
    }
    for (int index = 1; index <= (messageOnly ? 3 : 2); ++index) {
        HWND window =
            CreateWindowExW(0, L"MsnMsgrUIManager", nullptr, WS_OVERLAPPED, 0, 0, 10, 10,
                            index == 3 ? HWND_MESSAGE : nullptr, nullptr, instance, nullptr);
        if (window == nullptr) {
            std::fprintf(stderr, "messenger_receiver: CreateWindowExW failed (%lu)\n",
                         GetLastError());
            return 1;
        }
        SetWindowLongPtrW(window, GWLP_USERDATA, index);
        ++openWindows;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    std::fclose(record);
    return 0;
}
