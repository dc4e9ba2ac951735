#include "common/detached_thread.h"

#include <thread>

namespace tb {

// Windows places every thread where it will: keeping one on a processor was measured only on
// Linux.
void startDetachedThread(std::function<void()> work, ThreadPlacement) {
    std::thread(std::move(work)).detach();
}

} // namespace tb
