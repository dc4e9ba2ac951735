// One copy of the program per user and login. A second copy would poll too (twice the quota),
// send to the messenger too, and fight the first over the stored sign-in: a second start
// hands over to the copy that runs, which shows its window, and ends.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tb {

class UiThread;

class SingleInstance {
public:
    virtual ~SingleInstance() = default;
    // True when no other copy runs: this one is the copy from now until it is destroyed.
    // False when one does: it has been asked to show its window, and this copy should end.
    virtual bool claim() = 0;
    // After a claim: each later start's request runs `show` on the user-interface thread,
    // until stopListening() or the end of this object. Called on the user-interface thread.
    virtual void listen(UiThread& ui, std::function<void()> show) = 0;
    // No `show` runs after this returns.
    virtual void stopListening() = 0;
    // After a claim: what the debug log should say about it (where the lock went instead, or
    // that no claim could be made and every copy runs); empty when there is nothing to say.
    virtual std::u16string note() const { return {}; }
};

// This platform's: Linux, a lock and a local socket in $XDG_RUNTIME_DIR when it is the user's
// own folder that nobody else may enter, else in the program's folder under the configuration
// folder (no claim is made without XDG_RUNTIME_DIR: every copy runs); Windows, a named mutex
// in the login's Local\ namespace and a message to the running copy's window.
std::unique_ptr<SingleInstance> makePlatformSingleInstance();

} // namespace tb
