// Where a detached thread runs: a thread kept beside its starter may run on no other
// processor, and one placed anywhere may run wherever the process may.
#include "common/detached_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <future>
#include <memory>
#include <thread>

namespace tb {
namespace {

struct Seen {
    std::thread::id id;
    int processors = 0;
};

Seen runAndLook(ThreadPlacement placement) {
    // Shared: the thread may still be leaving set_value when the test reads the result.
    auto seen = std::make_shared<std::promise<Seen>>();
    auto result = seen->get_future();
    startDetachedThread(
        [seen] {
            cpu_set_t set;
            CPU_ZERO(&set);
            pthread_getaffinity_np(pthread_self(), sizeof set, &set);
            seen->set_value({std::this_thread::get_id(), CPU_COUNT(&set)});
        },
        placement);
    return result.get();
}

TEST(DetachedThread, RunsTheWorkOnAThreadOfItsOwnPlacedAsAsked) {
    cpu_set_t process;
    CPU_ZERO(&process);
    ASSERT_EQ(sched_getaffinity(0, sizeof process, &process), 0);

    const Seen anywhere = runAndLook(ThreadPlacement::Anywhere);
    EXPECT_NE(anywhere.id, std::this_thread::get_id());
    EXPECT_EQ(anywhere.processors, CPU_COUNT(&process));

    const Seen beside = runAndLook(ThreadPlacement::BesideStarter);
    EXPECT_NE(beside.id, std::this_thread::get_id());
    EXPECT_EQ(beside.processors, 1);
}

} // namespace
} // namespace tb
