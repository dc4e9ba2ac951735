// The contract over the tests' own loop: its timers follow a fake clock, which the driver
// moves on while it waits, so the timer cases take no real time.
#include "shell/scripted/fake_ui_loop.h"
#include "support/ui_thread_contract.h"

namespace tb::test {
namespace {

class FakeUiLoopDriver : public UiThreadDriver {
public:
    UiThread& ui() override { return loop_; }
    bool runUntil(const std::function<bool()>& done) override {
        // Hand-overs from workers arrive in real time; the clock moves on between looks.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!loop_.runUntil(done, std::chrono::milliseconds(1))) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            loop_.advance(10);
        }
        return true;
    }
    void runFor(std::chrono::milliseconds span) override {
        loop_.advance(static_cast<std::uint32_t>(span.count()));
    }
    void shutdown() override { loop_.shutdown(); }

private:
    FakeUiLoop loop_;
};

INSTANTIATE_TEST_SUITE_P(
    Fake, UiThreadContract,
    ::testing::Values(UiThreadKind{
        "FakeUiLoop",
        [] { return std::unique_ptr<UiThreadDriver>(std::make_unique<FakeUiLoopDriver>()); }}),
    uiThreadKindName);

} // namespace
} // namespace tb::test
