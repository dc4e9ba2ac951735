/*
 * Shortens the music arguments, joins them into the message text and encodes that text into the
 * block. Fitting has to come before composing, because the encoder answers a text that is too long
 * with zeros alone. The fitting measures the fixed pieces with the same composer that builds the
 * final text, so the two cannot disagree about the length.
 */
#include "messenger/now_playing_payload.h"

#include "messenger/now_playing_format.h"

namespace tb {

namespace {
constexpr char16_t kEllipsis = u'\u2026';

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Takes the last character off, both halves of a surrogate pair together.
void dropLastCharacter(std::u16string& text) {
    if (text.empty())
        return;
    // Half a pair left behind would be invalid UTF-16. A surrogate without its partner goes as a
    // single unit.
    const bool pair =
        text.size() >= 2 && isLowSurrogate(text.back()) && isHighSurrogate(text[text.size() - 2]);
    text.resize(text.size() - (pair ? 2 : 1));
}
} // namespace

std::u16string nowPlayingText(std::u16string_view category, bool enabled, std::u16string_view arg0,
                              std::u16string_view arg1, std::u16string_view arg2,
                              std::u16string_view format) {
    constexpr std::u16string_view sep = u"\\0";
    std::u16string text;
    text.reserve(64 + category.size() + format.size() + arg0.size() + arg1.size() + arg2.size());
    text.append(sep).append(category).append(sep);
    text.push_back(enabled ? u'1' : u'0');
    text.append(sep).append(format).append(sep);
    text.append(arg0).append(sep).append(arg1).append(sep).append(arg2).append(sep);
    text.append(u"WMContentID");
    // Pushed by itself, since appending a literal stops at its first NUL. It counts in size() and
    // so towards the limit.
    text.push_back(u'\0');
    return text;
}

std::u16string musicMessageText(bool enabled, std::u16string_view artists,
                                std::u16string_view title, std::u16string_view album,
                                std::u16string_view format) {
    return nowPlayingText(u"Music", enabled, title, artists, album, messageTemplate(format));
}

NowPlayingPayload buildNowPlayingPayload(std::u16string_view text) {
    // Starts as zeros, which supply the terminator and the padding: 127 units fill bytes 0 to 253
    // and leave the last two.
    NowPlayingPayload block{};
    // One code unit of the block is kept for the terminator.
    if (text.size() > kLongestNowPlayingText)
        return block;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Low byte first: U+2026 is stored as 26 20.
        block[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
        block[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
    return block;
}

NowPlayingArguments fitNowPlayingArguments(bool enabled, NowPlayingArguments arguments,
                                           std::u16string_view format) {
    // The default format gives 41 units here, which leaves 86 for the arguments. Measuring the
    // user's format is enough, as the swapped template is equally long.
    const std::size_t fixed = nowPlayingText(u"Music", enabled, u"", u"", u"", format).size();
    auto fits = [&](std::size_t argumentUnits) {
        return fixed + argumentUnits <= kLongestNowPlayingText;
    };
    if (fits(arguments.arg0.size() + arguments.arg1.size() + arguments.arg2.size()))
        return arguments;
    arguments.arg2.clear();
    // Each argument without the ellipsis it gains once it has lost a character.
    std::u16string* kept[2] = {&arguments.arg0, &arguments.arg1};
    bool cut[2] = {false, false};
    // A cut flag adds one unit for the coming ellipsis. With 20 units of artists and 80 of title,
    // the title shrinks to 65: 20 + 65 + 1 = 86.
    auto length = [&] { return kept[0]->size() + cut[0] + kept[1]->size() + cut[1]; };
    while (!fits(length())) {
        const int longer = kept[0]->size() > kept[1]->size() ? 0 : 1;
        if (kept[longer]->empty())
            break; // both gone: the fixed pieces alone are too long, which no format allows
        dropLastCharacter(*kept[longer]);
        cut[longer] = true;
    }
    // Added only after the loop, so that the cutting removes characters of the text and never the
    // ellipsis.
    for (int i = 0; i < 2; ++i)
        if (cut[i])
            kept[i]->push_back(kEllipsis);
    return arguments;
}

} // namespace tb
