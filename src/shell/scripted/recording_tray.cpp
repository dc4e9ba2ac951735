#include "shell/scripted/recording_tray.h"

namespace tb {

void RecordingTray::showBalloonHint() {
    ++balloonRequests;
    // As in every notification area: a balloon without text is no balloon.
    if (!held.text.empty())
        balloons.push_back(held);
}

} // namespace tb
