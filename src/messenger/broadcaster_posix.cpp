// Linux has no messenger windows. A recorder file named in the environment stands in for one.
#include "messenger/broadcaster.h"
#include "messenger/broadcaster_record.h"

#include <cstdlib>

namespace tb {

namespace {
class NoMessengerBroadcaster : public Broadcaster {
public:
    std::vector<std::u16string> broadcast(const NowPlayingPayload&) override { return {}; }
    bool reachesMessenger() const override { return false; }
    bool anyReceiver() const override { return false; }
};
} // namespace

std::unique_ptr<Broadcaster> makePlatformBroadcaster() {
    const char* record = std::getenv("TUNEBEACON_MESSENGER_RECORD");
    if (record && *record)
        return std::make_unique<RecordingBroadcaster>(record);
    return std::make_unique<NoMessengerBroadcaster>();
}

} // namespace tb
