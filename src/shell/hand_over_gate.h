// The hand-over rule every user-interface thread keeps, in one place: tasks from other threads
// are taken until the thread shuts down; from then on none is, and every worker still waiting
// for its task is let go. The platform only queues a task for its loop.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace tb {

class HandOverGate {
public:
    // Puts a task in the platform's queue for the user-interface thread; runs under the
    // gate's lock, so nothing is queued once shutdown() has returned.
    using Queue = std::function<void(std::function<void()>)>;

    // Queues the task unless the thread has shut down.
    void post(std::function<void()> task, const Queue& queue);
    // Queues the task and waits until it has run (true) or the thread has shut down (false).
    bool invokeAndWait(std::function<void()> task, const Queue& queue);
    void shutdown();

private:
    std::mutex mutex_;
    std::condition_variable handedOver_;
    bool shutDown_ = false;
};

} // namespace tb
