// The contract every user-interface thread keeps (the fake loop, Qt's, the Win32 message
// loop), written once in tests/shell/ui_thread_contract_test.cpp. Each kind comes with a driver
// that runs its loop, and the build picks which kinds a test program holds.
#pragma once

#include "common/ui_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace tb::test {

class UiThreadDriver {
public:
    virtual ~UiThreadDriver() = default;
    // Made on the test's thread, which runs the loop.
    virtual UiThread& ui() = 0;
    // Runs the loop (hand-overs, timers) until the condition holds; false after a generous
    // limit, so a broken contract fails instead of hanging.
    virtual bool runUntil(const std::function<bool()>& done) = 0;
    // Runs the loop for that long, by the clock its timers follow.
    virtual void runFor(std::chrono::milliseconds span) = 0;
    // What the program does once its loop has ended.
    virtual void shutdown() = 0;
};

struct UiThreadKind {
    const char* name;
    // Null when this kind cannot run here (a display it needs is missing).
    std::unique_ptr<UiThreadDriver> (*make)();
};

inline void PrintTo(const UiThreadKind& kind, std::ostream* out) {
    *out << kind.name;
}

class UiThreadContract : public ::testing::TestWithParam<UiThreadKind> {
protected:
    void SetUp() override {
        driver_ = GetParam().make();
        if (!driver_)
            GTEST_SKIP() << GetParam().name << " cannot run here";
    }
    void TearDown() override { driver_.reset(); }

    UiThreadDriver& driver() { return *driver_; }
    UiThread& ui() { return driver_->ui(); }

private:
    std::unique_ptr<UiThreadDriver> driver_;
};

inline std::string uiThreadKindName(const ::testing::TestParamInfo<UiThreadKind>& info) {
    return info.param.name;
}

} // namespace tb::test
