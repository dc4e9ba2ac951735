#include "messenger/now_playing_payload.h"

namespace tb {

std::u16string nowPlayingText(std::u16string_view category, bool enabled, std::u16string_view arg0,
                              std::u16string_view arg1, std::u16string_view arg2) {
    constexpr std::u16string_view sep = u"\\0";
    std::u16string text;
    text.reserve(64 + category.size() + arg0.size() + arg1.size() + arg2.size());
    text.append(sep).append(category).append(sep);
    text.push_back(enabled ? u'1' : u'0');
    text.append(sep).append(u"{0} - {1}").append(sep);
    text.append(arg0).append(sep).append(arg1).append(sep).append(arg2).append(sep);
    text.append(u"WMContentID");
    text.push_back(u'\0');
    return text;
}

NowPlayingPayload buildNowPlayingPayload(std::u16string_view text) {
    NowPlayingPayload block{};
    // One code unit of the block is kept for the terminator.
    if (text.size() + 1 > kPayloadBytes / 2)
        return block;
    for (std::size_t i = 0; i < text.size(); ++i) {
        block[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
        block[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
    return block;
}

} // namespace tb
