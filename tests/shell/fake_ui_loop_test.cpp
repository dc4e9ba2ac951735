/*
 * Pins down the hand-driven loop: timers tick as advance() moves its time, and work from another
 * thread runs on the thread that pumps.
 */
#include "shell/scripted/fake_ui_loop.h"

#include <gtest/gtest.h>

#include <thread>

namespace tb {
namespace {

TEST(FakeUiLoop, TimerFollowsTheIntervalAndEnableRules) {
    FakeUiLoop loop;
    int ticks = 0;
    auto timer = loop.createTimer([&] { ++ticks; });
    timer->setInterval(500);
    loop.advance(2000);
    EXPECT_EQ(ticks, 0) << "disabled";
    timer->setEnabled(true);
    // 1600 ms gives ticks at 500, 1000 and 1500 with 100 left over. The next 400 complete the
    // fourth; a restarted count would give none.
    loop.advance(1600);
    EXPECT_EQ(ticks, 3);
    timer->setEnabled(true); // already running: the count goes on
    loop.advance(400);
    EXPECT_EQ(ticks, 4);
    timer->setInterval(0);
    loop.advance(10000);
    EXPECT_EQ(ticks, 4) << "interval 0 never ticks";
    EXPECT_TRUE(timer->enabled());
}

TEST(FakeUiLoop, WorkerHandOverRunsOnThePumpingThreadAndShutdownReleasesIt) {
    FakeUiLoop loop;
    // A default id means the work has not run yet.
    std::thread::id ranOn;
    bool handedOver = false;
    std::thread worker(
        [&] { handedOver = loop.invokeAndWait([&] { ranOn = std::this_thread::get_id(); }); });
    EXPECT_TRUE(loop.runUntil([&] { return ranOn != std::thread::id(); }));
    worker.join();
    EXPECT_TRUE(handedOver);
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    bool refused = true;
    std::thread late([&] { refused = !loop.invokeAndWait([] {}); });
    // Gives the late worker time to start waiting. Nobody pumps now, so only shutdown() can
    // release it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    loop.shutdown();
    late.join();
    EXPECT_TRUE(refused);
}

} // namespace
} // namespace tb
