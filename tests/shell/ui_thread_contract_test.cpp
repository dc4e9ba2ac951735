// Hand-overs and timers as every user-interface thread keeps them. Real loops run in real
// time: a check waits for what must come ("eventually", with a generous limit), and what must
// not come is looked for over a window in which a running timer would tick many times.
#include "support/ui_thread_contract.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace tb::test {
namespace {

using std::chrono::milliseconds;

// A tick every kTick; nothing in kQuiet means a timer that does not run.
constexpr std::uint32_t kTick = 20;
constexpr milliseconds kQuiet{300};

TEST_P(UiThreadContract, PostedTasksRunInOrderOnTheUiThreadFromAnyThread) {
    const auto uiThread = std::this_thread::get_id();
    std::vector<int> order;
    bool allOnUiThread = true;
    auto note = [&](int n) {
        return [&, n] {
            order.push_back(n);
            allOnUiThread = allOnUiThread && std::this_thread::get_id() == uiThread;
        };
    };
    for (int n : {1, 2, 3})
        ui().post(note(n));
    std::thread worker([&] { ui().post(note(4)); });
    worker.join();
    ASSERT_TRUE(driver().runUntil([&] { return order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(allOnUiThread);
}

TEST_P(UiThreadContract, InvokeAndWaitRunsTheTaskOnTheUiThreadAndReturnsAfterIt) {
    std::thread::id ranOn;
    std::atomic<bool> returned{false};
    bool handedOver = false;
    bool ranBeforeReturn = false;
    std::thread worker([&] {
        handedOver = ui().invokeAndWait([&] { ranOn = std::this_thread::get_id(); });
        ranBeforeReturn = ranOn != std::thread::id();
        returned = true;
    });
    const bool done = driver().runUntil([&] { return returned.load(); });
    if (!done)
        driver().shutdown(); // lets the worker go, so the test fails instead of hanging
    worker.join();
    ASSERT_TRUE(done);
    EXPECT_TRUE(handedOver);
    EXPECT_TRUE(ranBeforeReturn);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_P(UiThreadContract, AfterShutdownHandOversAreRefusedAndAWaitingWorkerIsLetGo) {
    // A worker that may already wait for a loop nobody runs any more.
    std::atomic<bool> waitingRefused{false};
    std::thread waiting([&] { waitingRefused = !ui().invokeAndWait([] {}); });
    std::this_thread::sleep_for(milliseconds(20));
    driver().shutdown();
    waiting.join();
    EXPECT_TRUE(waitingRefused);

    auto ran = std::make_shared<std::atomic<int>>(0);
    bool refused = false;
    std::thread late([&] {
        ui().post([ran] { ++*ran; });
        refused = !ui().invokeAndWait([ran] { ++*ran; });
    });
    late.join();
    EXPECT_TRUE(refused);
    driver().runFor(kQuiet);
    EXPECT_EQ(ran->load(), 0);
}

TEST_P(UiThreadContract, ANewTimerIsDisabledAtOneSecondAndTicksOnlyOnceEnabled) {
    int ticks = 0;
    auto timer = ui().createTimer([&] { ++ticks; });
    EXPECT_FALSE(timer->enabled());
    EXPECT_EQ(timer->interval(), 1000u);
    timer->setInterval(kTick);
    driver().runFor(kQuiet);
    EXPECT_EQ(ticks, 0) << "disabled";
    timer->setEnabled(true);
    EXPECT_TRUE(driver().runUntil([&] { return ticks >= 1; }));
}

TEST_P(UiThreadContract, AnEnabledTimerKeepsTickingOnTheUiThread) {
    const auto uiThread = std::this_thread::get_id();
    int ticks = 0;
    bool allOnUiThread = true;
    auto timer = ui().createTimer([&] {
        ++ticks;
        allOnUiThread = allOnUiThread && std::this_thread::get_id() == uiThread;
    });
    timer->setInterval(kTick);
    timer->setEnabled(true);
    EXPECT_TRUE(driver().runUntil([&] { return ticks >= 5; }));
    EXPECT_TRUE(allOnUiThread);
}

TEST_P(UiThreadContract, DisablingStopsTheTicksAndEnablingAgainBringsThemBack) {
    int ticks = 0;
    auto timer = ui().createTimer([&] { ++ticks; });
    timer->setInterval(kTick);
    timer->setEnabled(true);
    ASSERT_TRUE(driver().runUntil([&] { return ticks >= 1; }));
    timer->setEnabled(false);
    const int stoppedAt = ticks;
    driver().runFor(kQuiet);
    EXPECT_EQ(ticks, stoppedAt);
    timer->setEnabled(true);
    EXPECT_TRUE(driver().runUntil([&] { return ticks > stoppedAt; }));
}

TEST_P(UiThreadContract, IntervalZeroKeepsTheTimerEnabledAndNeverTicks) {
    int ticks = 0;
    auto timer = ui().createTimer([&] { ++ticks; });
    timer->setInterval(0);
    timer->setEnabled(true);
    driver().runFor(kQuiet);
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(timer->enabled());

    // A running timer set to 0 stops, and ticks again at its next interval.
    timer->setInterval(kTick);
    ASSERT_TRUE(driver().runUntil([&] { return ticks >= 1; }));
    timer->setInterval(0);
    const int stoppedAt = ticks;
    driver().runFor(kQuiet);
    EXPECT_EQ(ticks, stoppedAt);
    EXPECT_TRUE(timer->enabled());
    EXPECT_EQ(timer->interval(), 0u);
    timer->setInterval(kTick);
    EXPECT_TRUE(driver().runUntil([&] { return ticks > stoppedAt; }));
}

TEST_P(UiThreadContract, ANewIntervalTakesEffectOnARunningTimer) {
    int ticks = 0;
    auto timer = ui().createTimer([&] { ++ticks; });
    timer->setInterval(60 * 60 * 1000);
    timer->setEnabled(true);
    driver().runFor(kQuiet);
    EXPECT_EQ(ticks, 0);
    timer->setInterval(kTick);
    EXPECT_EQ(timer->interval(), kTick);
    EXPECT_TRUE(driver().runUntil([&] { return ticks >= 2; }));
}

TEST_P(UiThreadContract, ATickMayStopItsOwnTimerAndADestroyedTimerNeverTicks) {
    int ticks = 0;
    std::unique_ptr<Timer> timer;
    timer = ui().createTimer([&] {
        ++ticks;
        timer->setEnabled(false);
    });
    timer->setInterval(kTick);
    timer->setEnabled(true);
    ASSERT_TRUE(driver().runUntil([&] { return ticks >= 1; }));
    driver().runFor(kQuiet);
    EXPECT_EQ(ticks, 1);

    // Destroyed while it runs: its tick would touch what the timer owned.
    auto destroyedTicks = std::make_shared<int>(0);
    auto running = ui().createTimer([destroyedTicks] { ++*destroyedTicks; });
    running->setInterval(kTick);
    running->setEnabled(true);
    running.reset();
    driver().runFor(kQuiet);
    EXPECT_EQ(*destroyedTicks, 0);
}

} // namespace
} // namespace tb::test
