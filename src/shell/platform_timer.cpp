#include "shell/platform_timer.h"

namespace tb {

// Setting what a timer already has changes nothing: a running count goes on.
void PlatformTimer::setInterval(std::uint32_t ms) {
    if (ms == interval_)
        return;
    interval_ = ms;
    apply();
}

void PlatformTimer::setEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    apply();
}

void PlatformTimer::apply() {
    if (ticking())
        arm(interval_);
    else
        disarm();
}

} // namespace tb
