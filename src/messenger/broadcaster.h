// Hands a Now Playing payload to every messenger window.
#pragma once

#include "messenger/now_playing_payload.h"

#include <memory>
#include <string>
#include <vector>

namespace tb {

class Broadcaster {
public:
    virtual ~Broadcaster() = default;
    // Sends the block to each messenger window in turn and returns after the last one has
    // handled it, or has let its time to answer pass; nothing is sent when there is none.
    // Never fails. Returns a line for the debug log for each window that did not answer.
    virtual std::vector<std::u16string> broadcast(const NowPlayingPayload& payload) = 0;
    // Sends the block to each messenger window that has appeared since the last broadcast or
    // look (a messenger started after the line was set), in the same way; the windows there
    // now are the known ones from then on. Returns the debug lines as broadcast does.
    virtual std::vector<std::u16string> sendToNewReceivers(const NowPlayingPayload& payload) {
        (void)payload;
        return {};
    }
    // Whether a messenger can take the message on this system at all.
    virtual bool reachesMessenger() const { return true; }
    // Whether a messenger window is there to take a message now.
    virtual bool anyReceiver() const = 0;
};

// The broadcaster of this platform.
std::unique_ptr<Broadcaster> makePlatformBroadcaster();

} // namespace tb
