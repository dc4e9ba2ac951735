// The part of a timer every user-interface thread shares: when a timer ticks follows from its
// interval and its enabled state here, in one place, and each platform only starts and stops
// its own timer when told.
#pragma once

#include "common/ui_thread.h"

#include <cstdint>

namespace tb {

class PlatformTimer : public Timer {
public:
    void setInterval(std::uint32_t ms) final;
    std::uint32_t interval() const final { return interval_; }
    void setEnabled(bool enabled) final;
    bool enabled() const final { return enabled_; }

    // Whether the platform timer runs: enabled with an interval. Enabled with interval 0, the
    // timer stays enabled and never ticks.
    bool ticking() const { return enabled_ && interval_ > 0; }

protected:
    // Starts the platform timer with ticks every ms milliseconds (never 0), or, when it runs,
    // starts its count again with that interval.
    virtual void arm(std::uint32_t ms) = 0;
    // Stops the platform timer; harmless when it does not run.
    virtual void disarm() = 0;

private:
    void apply();

    std::uint32_t interval_ = 1000;
    bool enabled_ = false;
};

} // namespace tb
