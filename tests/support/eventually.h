#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace tb {

// Waits in real time, without asserting on how long, until the condition holds; false after
// a generous limit so a broken test fails instead of hanging.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace tb
