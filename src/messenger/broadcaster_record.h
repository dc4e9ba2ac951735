// Treats one file as a messenger window: each message becomes a line
// "<dwData> <cbData> <512 lowercase hex digits>".
#pragma once

#include "messenger/broadcaster.h"

#include <string>

namespace tb {

class RecordingBroadcaster : public Broadcaster {
public:
    explicit RecordingBroadcaster(std::string path) : path_(std::move(path)) {}
    std::vector<std::u16string> broadcast(const NowPlayingPayload& payload) override;
    // The file stands for a messenger window that is always there.
    bool anyReceiver() const override { return true; }

    static std::string formatLine(const NowPlayingPayload& payload);

private:
    std::string path_;
};

} // namespace tb
