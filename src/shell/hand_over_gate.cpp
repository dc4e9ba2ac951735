/*
 * Tasks are queued under the mutex that shutdown also takes, so each is either queued before
 * shutdown or refused.
 */
#include "shell/hand_over_gate.h"

#include <memory>

namespace tb {

void HandOverGate::post(std::function<void()> task, const Queue& queue) {
    std::lock_guard lock(mutex_);
    if (!shutDown_)
        queue(std::move(task));
}

bool HandOverGate::invokeAndWait(std::function<void()> task, const Queue& queue) {
    // Shared, since a wait ended by shutdown returns while the queued task may still run and set
    // it.
    auto done = std::make_shared<bool>(false);
    {
        std::lock_guard lock(mutex_);
        if (shutDown_)
            return false;
        queue([this, done, t = std::move(task)] {
            // Runs unlocked, so the task may itself post.
            t();
            std::lock_guard inner(mutex_);
            *done = true;
            handedOver_.notify_all();
        });
    }
    std::unique_lock lock(mutex_);
    handedOver_.wait(lock, [&] { return *done || shutDown_; });
    return *done;
}

void HandOverGate::shutdown() {
    std::lock_guard lock(mutex_);
    shutDown_ = true;
    handedOver_.notify_all();
}

} // namespace tb
