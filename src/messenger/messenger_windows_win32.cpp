/*
 * Searches for windows by the messenger's class name and sends the block to one window per call.
 * The handles are a snapshot, so a window can close before its turn, and the send does not count
 * that as a failure. A silent window becomes a line of text with its handle and process.
 */
#include "messenger/messenger_windows_win32.h"

#include <algorithm>
#include <cstdio>

namespace tb {

std::vector<HWND> messengerWindows() {
    std::vector<HWND> found;
    for (HWND parent : {HWND(nullptr), HWND_MESSAGE}) {
        HWND window = nullptr;
        // Each search goes on after the window found last.
        while ((window = FindWindowExW(parent, window, L"MsnMsgrUIManager", nullptr)) != nullptr)
            if (std::find(found.begin(), found.end(), window) == found.end())
                found.push_back(window);
    }
    return found;
}

bool sendWithinTimeout(HWND window, const NowPlayingPayload& payload) {
    // lpData takes a writable pointer, so the const block is copied first.
    NowPlayingPayload buffer = payload;
    COPYDATASTRUCT record{};
    record.cbData = static_cast<DWORD>(buffer.size());
    record.dwData = kNowPlayingCopyDataId;
    record.lpData = buffer.data();
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record),
                            SMTO_ABORTIFHUNG | SMTO_BLOCK, kSendTimeoutMs, &answer) != 0)
        return true;
    // A timeout, or an error other than a vanished window, gives false.
    return GetLastError() == ERROR_INVALID_WINDOW_HANDLE;
}

std::u16string unansweredLine(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char text[128];
    std::snprintf(text, sizeof text,
                  "Messenger window 0x%llx of process %lu did not answer within %u ms",
                  static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)),
                  static_cast<unsigned long>(process), kSendTimeoutMs);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

} // namespace tb
