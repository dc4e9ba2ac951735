// What the two Windows followers of the player share: a watch on a thread of its own, started
// and stopped from the user-interface thread, that hands each new state over to it.
#pragma once

#include "spotify/local_player/local_player.h"

#include <functional>
#include <memory>
#include <thread>

namespace tb {

class UiThread;

// Used on the watch's thread: hands a state to the listener on the user-interface thread when
// it differs from the last one handed over, and never after the follower stopped.
class StateReporter {
public:
    void operator()(LocalPlayerState state);

private:
    friend class FollowerThread;
    struct Delivery {
        LocalPlayer::Listener listener;
        bool alive = true; // touched on the user-interface thread only
    };
    StateReporter(UiThread& ui, std::shared_ptr<Delivery> delivery)
        : ui_(&ui), delivery_(std::move(delivery)) {}

    UiThread* ui_;
    std::shared_ptr<Delivery> delivery_;
    bool reported_ = false;
    LocalPlayerState last_;
};

class FollowerThread {
public:
    explicit FollowerThread(UiThread& ui) : ui_(ui) {}
    // The owner stops it first: only the owner knows how to wake its watch.
    ~FollowerThread() = default;
    FollowerThread(const FollowerThread&) = delete;
    FollowerThread& operator=(const FollowerThread&) = delete;

    bool running() const { return thread_.joinable(); }
    // Runs `watch` on a new thread with the reporter of `changed`; does nothing while running.
    void start(LocalPlayer::Listener changed, std::function<void(StateReporter)> watch);
    // `wake` makes the watch return; waits for it. No listener call runs after this returns.
    // Does nothing while not running.
    void stop(const std::function<void()>& wake);

private:
    UiThread& ui_;
    std::shared_ptr<StateReporter::Delivery> delivery_;
    std::thread thread_;
};

} // namespace tb
