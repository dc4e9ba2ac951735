// Every window of the messenger's class gets the block by WM_COPYDATA.
#include "messenger/broadcaster.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tb {

namespace {

// The messenger's own top-level windows, then the message-only windows of the same class
// that programs taking the message for their users make (a search of the top-level windows
// does not find those); each window once.
std::vector<HWND> receivers() {
    std::vector<HWND> found;
    for (HWND parent : {HWND(nullptr), HWND_MESSAGE}) {
        HWND window = nullptr;
        while ((window = FindWindowExW(parent, window, L"MsnMsgrUIManager", nullptr)) != nullptr)
            if (std::find(found.begin(), found.end(), window) == found.end())
                found.push_back(window);
    }
    return found;
}

// Any process may make a window of the messenger's class; one that never answers must not hold
// the window, the tray and the poll. A receiver that answers within this time is served as
// ever; a hung one (not answering for some seconds) is passed over at once by the system.
constexpr UINT kSendTimeoutMs = 500;

// Sends the block to one window; false when it did not answer in time (a window that closed
// meanwhile is no such case).
bool sendWithinTimeout(HWND window, COPYDATASTRUCT& record) {
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record),
                            SMTO_ABORTIFHUNG | SMTO_BLOCK, kSendTimeoutMs, &answer) != 0)
        return true;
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

class MessengerWindowBroadcaster : public Broadcaster {
public:
    std::vector<std::u16string> broadcast(const NowPlayingPayload& payload) override {
        known_ = receivers();
        return send(payload, known_);
    }

    // A window is known by its handle: a messenger that closed and started again has new ones.
    std::vector<std::u16string> sendToNewReceivers(const NowPlayingPayload& payload) override {
        std::vector<HWND> now = receivers();
        std::vector<HWND> added;
        for (HWND window : now)
            if (std::find(known_.begin(), known_.end(), window) == known_.end())
                added.push_back(window);
        known_ = std::move(now);
        return send(payload, added);
    }

    bool anyReceiver() const override { return !receivers().empty(); }

private:
    static std::vector<std::u16string> send(const NowPlayingPayload& payload,
                                            const std::vector<HWND>& windows) {
        NowPlayingPayload buffer = payload;
        COPYDATASTRUCT record{};
        record.cbData = static_cast<DWORD>(buffer.size());
        record.dwData = kNowPlayingCopyDataId;
        record.lpData = buffer.data();
        std::vector<std::u16string> unanswered;
        for (HWND window : windows)
            if (!sendWithinTimeout(window, record))
                unanswered.push_back(unansweredLine(window));
        return unanswered;
    }

    std::vector<HWND> known_; // the windows there at the last broadcast or look
};

} // namespace

std::unique_ptr<Broadcaster> makePlatformBroadcaster() {
    return std::make_unique<MessengerWindowBroadcaster>();
}

} // namespace tb
