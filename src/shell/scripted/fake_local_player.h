// A player on this computer that a test drives: it reports the states the test gives it, on
// the calling thread, which in the scripted front end is the user-interface thread.
#pragma once

#include "spotify/local_player/local_player.h"

namespace tb {

class FakeLocalPlayer : public LocalPlayer {
public:
    void start(Listener changed) override {
        if (listener_)
            return;
        listener_ = std::move(changed);
        ++starts;
        listener_(state);
    }
    void stop() override {
        if (listener_)
            ++stops;
        listener_ = nullptr;
    }
    std::u16string description() const override { return u"the test's player"; }

    // The player reports a new state (nothing when not followed).
    void report(LocalPlayerState next) {
        state = std::move(next);
        if (listener_)
            listener_(state);
    }
    bool followed() const { return static_cast<bool>(listener_); }

    LocalPlayerState state; // what the player reports at start
    int starts = 0;
    int stops = 0;

private:
    Listener listener_;
};

} // namespace tb
