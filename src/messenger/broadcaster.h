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
    // Sends the block to each messenger window; nothing is sent when there is none. Never
    // fails. A broadcaster may send from a thread of its own and return at once: it keeps the
    // order of the blocks, and a block that has not gone out yet gives way to a newer one.
    // Returns the debug log's lines of the sends that finished since the last call, one for
    // each window that did not answer, for the caller's thread to write.
    virtual std::vector<std::u16string> broadcast(const NowPlayingPayload& payload) = 0;
    // Sends the block to each messenger window that has appeared since the last broadcast or
    // look (a messenger started after the line was set), in the same way; the windows there
    // now are the known ones from then on. Returns the debug lines as broadcast does.
    virtual std::vector<std::u16string> sendToNewReceivers(const NowPlayingPayload& payload) {
        (void)payload;
        return {};
    }
    // Returns once every block handed over has gone out, each window given its time to
    // answer, with the debug lines not returned yet: for the end of the program, whose last
    // block must not be lost with the process.
    virtual std::vector<std::u16string> finish() { return {}; }
    // Whether a messenger can take the message on this system at all.
    virtual bool reachesMessenger() const { return true; }
    // Whether a messenger window is there to take a message now.
    virtual bool anyReceiver() const = 0;
};

// The broadcaster of this platform.
std::unique_ptr<Broadcaster> makePlatformBroadcaster();

} // namespace tb
