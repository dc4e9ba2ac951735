// The user-interface thread as the core sees it: hand-overs from other threads and timers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace tb {

// A timer whose ticks run on the user-interface thread.
class Timer {
public:
    virtual ~Timer() = default;
    // Milliseconds; 0 means no ticks while enabled. A new interval restarts a running count.
    virtual void setInterval(std::uint32_t ms) = 0;
    virtual std::uint32_t interval() const = 0;
    // Enabling a timer that already runs changes nothing.
    virtual void setEnabled(bool enabled) = 0;
    virtual bool enabled() const = 0;
};

class UiThread {
public:
    virtual ~UiThread() = default;
    // Queues the task to run on the user-interface thread; callable from any thread.
    virtual void post(std::function<void()> task) = 0;
    // From another thread: runs the task on the user-interface thread and waits for it.
    // Returns false, without running it, once the user-interface thread has shut down.
    virtual bool invokeAndWait(std::function<void()> task) = 0;
    // A new timer, disabled, interval 1000 ms.
    virtual std::unique_ptr<Timer> createTimer(std::function<void()> onTick) = 0;
};

} // namespace tb
