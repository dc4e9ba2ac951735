// Lets a thread that may outlive the window (a browser's reaper waits as long as the browser
// runs) hand work to the user-interface thread: once the gate is closed, nothing more runs.
#pragma once

#include "common/ui_thread.h"

#include <functional>
#include <memory>
#include <mutex>

namespace tb {

class LateCallGate : public std::enable_shared_from_this<LateCallGate> {
public:
    explicit LateCallGate(UiThread& ui) : ui_(&ui) {}

    // Any thread. Work posted before the gate closed and run after is dropped too.
    void post(std::function<void()> work) {
        std::lock_guard lock(mutex_);
        if (!open_)
            return;
        ui_->post([self = shared_from_this(), work = std::move(work)] {
            if (self->isOpen())
                work();
        });
    }
    // User-interface thread, before what the work uses goes away.
    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }

private:
    bool isOpen() const {
        std::lock_guard lock(mutex_);
        return open_;
    }

    mutable std::mutex mutex_;
    UiThread* ui_;
    bool open_ = true;
};

} // namespace tb
