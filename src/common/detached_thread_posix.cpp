/*
 * Runs work on pthreads created detached, so that nobody has to join them. The work moves to the
 * heap, where startDetachedThread owns it until a thread has really started; from then on runWork
 * owns it and frees it. A start that fails because of the chosen processor is tried once more
 * without one.
 */
#include "common/detached_thread.h"

#include <pthread.h>
#include <sched.h>

#include <cerrno>
#include <memory>
#include <system_error>

namespace tb {

namespace {

using Work = std::function<void()>;

void* runWork(void* arg) noexcept {
    // Owned from the first line, so the work and what it captured are destroyed on this thread
    // once the call returns.
    const std::unique_ptr<Work> work(static_cast<Work*>(arg));
    (*work)();
    return nullptr;
}

class ThreadAttributes {
public:
    ThreadAttributes() {
        if (const int error = pthread_attr_init(&attr_))
            throw std::system_error(error, std::generic_category(), "pthread_attr_init");
        pthread_attr_setdetachstate(&attr_, PTHREAD_CREATE_DETACHED);
    }
    ~ThreadAttributes() { pthread_attr_destroy(&attr_); }
    ThreadAttributes(const ThreadAttributes&) = delete;
    ThreadAttributes& operator=(const ThreadAttributes&) = delete;

    // Leaves the placement to the system when the processor is not known.
    void keepOnCurrentProcessor() {
        const int cpu = sched_getcpu();
        // sched_getcpu gives -1 on failure, and a cpu_set_t has room only for numbers 0 to
        // CPU_SETSIZE - 1.
        if (cpu < 0 || cpu >= CPU_SETSIZE)
            return;
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        pthread_attr_setaffinity_np(&attr_, sizeof set, &set);
    }

    const pthread_attr_t* get() const { return &attr_; }

private:
    pthread_attr_t attr_;
};

// The thread owns `work` only when this returns 0.
int start(Work* work, bool besideStarter) {
    ThreadAttributes attributes;
    if (besideStarter)
        attributes.keepOnCurrentProcessor();
    pthread_t thread;
    return pthread_create(&thread, attributes.get(), runWork, work);
}

} // namespace

void startDetachedThread(Work work, ThreadPlacement placement) {
    auto owned = std::make_unique<Work>(std::move(work));
    const bool besideStarter = placement == ThreadPlacement::BesideStarter;
    int error = start(owned.get(), besideStarter);
    // The processor may have left the process's set since it was read.
    if (error == EINVAL && besideStarter)
        error = start(owned.get(), false);
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "pthread_create");
    // The new thread may already have deleted the work; release() only forgets the pointer and
    // does not touch what it points to.
    owned.release();
}

} // namespace tb
