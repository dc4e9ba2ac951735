// A deterministic user-interface thread for tests: the test's own thread plays the UI thread,
// runs hand-overs when it pumps, and moves a fake clock that fires the timers.
#pragma once

#include "common/ui_thread.h"
#include "shell/hand_over_gate.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace tb {

class FakeUiLoop : public UiThread {
public:
    FakeUiLoop();
    ~FakeUiLoop() override;

    void post(std::function<void()> task) override;
    bool invokeAndWait(std::function<void()> task) override;
    std::unique_ptr<Timer> createTimer(std::function<void()> onTick) override;

    // Runs the tasks queued so far (and those they queue); the number run.
    std::size_t runPending();
    // Runs tasks as they arrive until the predicate holds or the real-time limit passes.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Moves the fake clock on, firing due timers in time order with pending tasks in between.
    void advance(std::uint32_t ms);
    // Any thread: a test's stand-in for a service may read the clock on a request's worker.
    std::uint64_t now() const { return now_.load(); }
    // From now on hand-overs are refused and waiting workers are released.
    void shutdown();

private:
    class FakeTimer;
    friend class FakeTimer;

    std::function<void()> takeTask();
    void queue(std::function<void()> task);

    HandOverGate gate_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> tasks_;
    std::atomic<std::uint64_t> now_{0};
    std::vector<FakeTimer*> timers_;
};

} // namespace tb
