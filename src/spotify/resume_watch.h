// Tells the program that the computer woke from sleep: what plays may have changed meanwhile,
// and a follower of the player on this computer may have lost it.
#pragma once

#include <functional>
#include <memory>

namespace tb {

class UiThread;

class ResumeWatch {
public:
    // Stops watching; no call of the handler runs after this returns.
    virtual ~ResumeWatch() = default;
};

// The platform's watch (Linux: logind's PrepareForSleep on the system bus, where there is one;
// Windows: none, the main window hears WM_POWERBROADCAST itself). `resumed` runs on `ui`.
std::unique_ptr<ResumeWatch> makePlatformResumeWatch(UiThread& ui, std::function<void()> resumed);

} // namespace tb
