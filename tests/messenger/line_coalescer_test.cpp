#include "messenger/line_coalescer.h"
#include "shell/scripted/fake_ui_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tb {
namespace {

class Coalescing : public ::testing::Test {
protected:
    FakeUiLoop ui;
    std::vector<std::pair<std::uint64_t, int>> delivered; // when, what
    LineCoalescer<int> line{ui,
                            [this](const int& state) { delivered.emplace_back(ui.now(), state); }};

    std::vector<std::pair<std::uint64_t, int>>
    at(std::initializer_list<std::pair<std::uint64_t, int>> l) {
        return l;
    }
};

TEST_F(Coalescing, TheFirstChangeGoesAtOnceAndABurstOnlyByItsLatestStateOnceAnInterval) {
    line.offer(1);
    EXPECT_EQ(delivered, at({{0, 1}})) << "after a quiet interval: at once";
    for (int state = 2; state <= 40; ++state) {
        ui.advance(10); // 100 changes a second
        line.offer(state);
    }
    ui.advance(2000);
    // 390 ms of changes: the latest at 250 ms (state 25), then the last one at 500 ms.
    EXPECT_EQ(delivered, at({{0, 1}, {250, 25}, {500, 40}}));

    // Quiet since: the next change goes at once again, and one alone is never repeated.
    line.offer(41);
    ui.advance(1000);
    EXPECT_EQ(delivered.back(), std::make_pair(std::uint64_t{2390}, 41));
    EXPECT_EQ(delivered.size(), 4u);
}

TEST_F(Coalescing, AFloodIsPacedAndItsLastStateAlwaysDelivered) {
    // 3,900 changes a second for two seconds.
    int state = 0;
    for (int ms = 0; ms < 2000; ++ms) {
        for (int i = 0; i < 4; ++i)
            line.offer(++state);
        ui.advance(1);
    }
    EXPECT_LE(delivered.size(), 9u);
    for (std::size_t i = 1; i < delivered.size(); ++i)
        EXPECT_GE(delivered[i].first - delivered[i - 1].first, 250u);
    ui.advance(250);
    EXPECT_EQ(delivered.back().second, state) << "the last state";
}

TEST_F(Coalescing, SendNowReplacesWhatWaitsAndFlushDeliversItAtOnce) {
    line.offer(1);
    line.offer(2);
    line.sendNow(3); // by hand: at once, and the older state that waited is dropped
    ui.advance(1000);
    EXPECT_EQ(delivered, at({{0, 1}, {0, 3}}));

    line.offer(4);
    line.offer(5);
    EXPECT_TRUE(line.waiting());
    line.flush(); // the end of the program: the last state now, nothing after
    EXPECT_EQ(delivered.back(), std::make_pair(std::uint64_t{1000}, 5));
    ui.advance(1000);
    EXPECT_EQ(delivered.size(), 4u);
    line.flush();
    EXPECT_EQ(delivered.size(), 4u) << "nothing waits";
}

} // namespace
} // namespace tb
