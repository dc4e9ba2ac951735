// Every window of the messenger's class gets the block by WM_COPYDATA.
#include "messenger/broadcaster.h"

#include <windows.h>

#include <algorithm>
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

class MessengerWindowBroadcaster : public Broadcaster {
public:
    void broadcast(const NowPlayingPayload& payload) override {
        NowPlayingPayload buffer = payload;
        COPYDATASTRUCT record{};
        record.cbData = static_cast<DWORD>(buffer.size());
        record.dwData = kNowPlayingCopyDataId;
        record.lpData = buffer.data();
        for (HWND window : receivers())
            SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
    }
    bool anyReceiver() const override {
        return FindWindowExW(nullptr, nullptr, L"MsnMsgrUIManager", nullptr) != nullptr;
    }
};
} // namespace

std::unique_ptr<Broadcaster> makePlatformBroadcaster() {
    return std::make_unique<MessengerWindowBroadcaster>();
}

} // namespace tb
