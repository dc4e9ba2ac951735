// The contract over the Win32 message loop, under Wine.
#include "shell/win32/win32_ui_thread.h"
#include "support/ui_thread_contract.h"
#include "support/under_wine.h"

#include <windows.h>

#include <cstdlib>

namespace tb::test {
namespace {

// Runs the contract's tests on the real Win32 message loop: the calling thread pumps messages in
// short turns and looks at the condition or the clock between them.
class Win32UiThreadDriver : public UiThreadDriver {
public:
    UiThread& ui() override { return ui_; }
    bool runUntil(const std::function<bool()>& done) override {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The condition comes before the deadline, so one that already holds returns true without
        // dispatching a message.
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
    void shutdown() override { ui_.shutdown(); }

private:
    static void runBriefly() {
        // With no handles to wait on, this returns on new input or after 5 ms, so callers recheck
        // even when no message comes.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        MSG msg;
        // Drains the queue, because the wait above does not wake for messages an earlier peek left
        // behind.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    Win32UiThread ui_;
};

std::unique_ptr<UiThreadDriver> makeDriver() {
    // Wine makes no window, not even a message-only one, without a display.
    if (underWine() && !std::getenv("DISPLAY"))
        return nullptr;
    return std::make_unique<Win32UiThreadDriver>();
}

// The kind's name ends each test's name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Win32, UiThreadContract,
                         ::testing::Values(UiThreadKind{"Win32UiThread", &makeDriver}),
                         uiThreadKindName);

} // namespace
} // namespace tb::test
