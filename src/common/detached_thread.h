// Threads that nobody joins: each runs its work and releases itself when the work returns.
#pragma once

#include <functional>

namespace tb {

enum class ThreadPlacement {
    // Wherever the system puts it.
    Anywhere,
    // Kept on the processor the starting thread runs on when it starts. For short work the
    // starter waits out idle, as the user-interface thread does a request: the two then share
    // warm caches, and handing over between them wakes no other processor.
    BesideStarter,
};

// Starts a thread that runs `work`, which must not throw. Throws std::system_error when no
// thread can start.
void startDetachedThread(std::function<void()> work,
                         ThreadPlacement placement = ThreadPlacement::Anywhere);

} // namespace tb
