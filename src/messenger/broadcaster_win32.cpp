// Every window of the messenger's class gets the block by WM_COPYDATA, from a thread of the
// broadcaster's own. A window may keep pumping its messages and still take seconds over each
// block: the system never counts it as hung, and a send on the user-interface thread would hold
// the window, the tray and the poll for the time-out of every such window at every change.
#include "messenger/broadcaster.h"
#include "messenger/messenger_windows_win32.h"

#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tb {

namespace {

bool contains(const std::vector<HWND>& windows, HWND window) {
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

// A block on its way: to every window, or to those that appeared since the last look.
struct Delivery {
    NowPlayingPayload payload;
    bool toEveryWindow = true;
};

class MessengerWindowBroadcaster : public Broadcaster {
public:
    MessengerWindowBroadcaster() : sender_([this] { sendWhatWaits(); }) {}

    // What waits still goes out, each window given its time: the clear at the end of the
    // program is among it.
    ~MessengerWindowBroadcaster() override {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        sender_.join();
        CloseHandle(idle_);
    }

    std::vector<std::u16string> broadcast(const NowPlayingPayload& payload) override {
        hand({payload, true});
        return takeLines();
    }

    std::vector<std::u16string> sendToNewReceivers(const NowPlayingPayload& payload) override {
        hand({payload, false});
        return takeLines();
    }

    std::vector<std::u16string> finish() override {
        waitUntilIdle();
        return takeLines();
    }

    bool anyReceiver() const override { return !messengerWindows().empty(); }

private:
    void hand(Delivery delivery) {
        const std::lock_guard<std::mutex> lock(mutex_);
        // A broadcast that waits looks at every window when it goes, the new ones too.
        if (!delivery.toEveryWindow && waiting_ && waiting_->toEveryWindow)
            return;
        // Only the latest line matters: one that has not gone out yet is replaced.
        waiting_ = std::move(delivery);
        ResetEvent(idle_);
        wake_.notify_one();
    }

    std::vector<std::u16string> takeLines() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(lines_, {});
    }

    // The caller's thread may own a messenger window itself: the messages other threads send
    // to its windows are handled while it waits, as they are during SendMessageTimeoutW.
    void waitUntilIdle() {
        for (;;) {
            MSG message;
            PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            if (MsgWaitForMultipleObjects(1, &idle_, FALSE, INFINITE, QS_SENDMESSAGE) !=
                WAIT_OBJECT_0 + 1)
                return;
        }
    }

    // The sending thread.
    void sendWhatWaits() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return waiting_.has_value() || stopping_; });
            if (!waiting_)
                return;
            const Delivery delivery = *std::exchange(waiting_, std::nullopt);
            lock.unlock();
            std::vector<std::u16string> lines = send(delivery);
            lock.lock();
            lines_.insert(lines_.end(), lines.begin(), lines.end());
            if (!waiting_)
                SetEvent(idle_);
        }
    }

    // A window is known by its handle: a messenger that closed and started again has new ones.
    std::vector<std::u16string> send(const Delivery& delivery) {
        const std::vector<HWND> now = messengerWindows();
        std::vector<HWND> windows;
        for (HWND window : now)
            if (delivery.toEveryWindow || !contains(known_, window))
                windows.push_back(window);
        known_ = now;
        // One slow window costs the others no wait: those that did not answer last time are
        // served after the rest.
        std::stable_partition(windows.begin(), windows.end(),
                              [this](HWND window) { return !contains(late_, window); });
        std::vector<HWND> late;
        for (HWND window : late_)
            if (contains(now, window) && !contains(windows, window))
                late.push_back(window);
        std::vector<std::u16string> lines;
        for (HWND window : windows)
            if (!sendWithinTimeout(window, delivery.payload)) {
                late.push_back(window);
                lines.push_back(unansweredLine(window));
            }
        late_ = std::move(late);
        return lines;
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Delivery> waiting_;   // the next to go out; under mutex_
    std::vector<std::u16string> lines_; // for the debug log, not yet returned; under mutex_
    bool stopping_ = false;             // under mutex_
    HANDLE idle_ = CreateEventW(nullptr, TRUE, TRUE, nullptr); // set: nothing waits or goes out
    // The sending thread's own.
    std::vector<HWND> known_; // the windows there at the last broadcast or look
    std::vector<HWND> late_;  // the windows that did not answer the last block sent to them
    std::thread sender_;      // last: it starts once everything above is there
};

} // namespace

std::unique_ptr<Broadcaster> makePlatformBroadcaster() {
    return std::make_unique<MessengerWindowBroadcaster>();
}

} // namespace tb
