// Every top-level window of the messenger's class gets the block by WM_COPYDATA.
#include "messenger/broadcaster.h"

#include <windows.h>

namespace tb {

namespace {
class MessengerWindowBroadcaster : public Broadcaster {
public:
    void broadcast(const NowPlayingPayload& payload) override {
        NowPlayingPayload buffer = payload;
        COPYDATASTRUCT record{};
        record.cbData = static_cast<DWORD>(buffer.size());
        record.dwData = kNowPlayingCopyDataId;
        record.lpData = buffer.data();
        HWND window = nullptr;
        while ((window = FindWindowExW(nullptr, window, L"MsnMsgrUIManager", nullptr)) != nullptr)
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
