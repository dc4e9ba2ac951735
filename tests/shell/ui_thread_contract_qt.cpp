// The contract over Qt's event loop, on the offscreen platform.
#include "shell/qt/qt_ui_thread.h"
#include "support/offscreen_app.h"
#include "support/ui_thread_contract.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <thread>

namespace tb::test {
namespace {

// The thread that calls runUntil() or runFor() acts as the UI thread, handling Qt's events in
// short passes instead of staying in exec().
class QtUiThreadDriver : public UiThreadDriver {
public:
    QtUiThreadDriver() { offscreenApp(); }
    UiThread& ui() override { return *ui_; }
    bool runUntil(const std::function<bool()>& done) override {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Looks at the condition first, so one that already holds returns without handling an
        // event.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            runBriefly();
        }
        return true;
    }
    void runFor(std::chrono::milliseconds span) override {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end)
            runBriefly();
    }
    void shutdown() override { ui_->shutdown(); }

private:
    // processEvents() returns at once when nothing is pending, so the pause keeps the callers'
    // loops from spinning and leaves workers time to post.
    static void runBriefly() {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Made after the application.
    std::unique_ptr<QtUiThread> ui_ = std::make_unique<QtUiThread>();
};

// Passes a factory, so the Qt objects are made when it is called and not while the suite is
// registered.
INSTANTIATE_TEST_SUITE_P(
    Qt, UiThreadContract,
    ::testing::Values(UiThreadKind{
        "QtUiThread",
        [] { return std::unique_ptr<UiThreadDriver>(std::make_unique<QtUiThreadDriver>()); }}),
    uiThreadKindName);

} // namespace
} // namespace tb::test
