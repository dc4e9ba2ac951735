#include "messenger/broadcaster_record.h"

#include <cstdio>

namespace tb {

std::string RecordingBroadcaster::formatLine(const NowPlayingPayload& payload) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string line =
        std::to_string(kNowPlayingCopyDataId) + " " + std::to_string(kPayloadBytes) + " ";
    for (auto b : payload) {
        line.push_back(kHex[b >> 4]);
        line.push_back(kHex[b & 0xF]);
    }
    line.push_back('\n');
    return line;
}

std::vector<std::u16string> RecordingBroadcaster::broadcast(const NowPlayingPayload& payload) {
    // Appending one whole line per write keeps lines intact when tools read it live.
    const std::string line = formatLine(payload);
    if (FILE* f = std::fopen(path_.c_str(), "ab")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
    return {};
}

} // namespace tb
