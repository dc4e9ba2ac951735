// The messenger's Now Playing message: a fixed 256-byte UTF-16LE block. No OS dependency.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tb {

inline constexpr std::size_t kPayloadBytes = 256;
inline constexpr std::uint32_t kNowPlayingCopyDataId = 1351; // dwData of WM_COPYDATA
// The longest text the block takes, its closing U+0000 counted; one more unit is the terminator.
inline constexpr std::size_t kLongestNowPlayingText = kPayloadBytes / 2 - 1;
inline constexpr std::u16string_view kDefaultNowPlayingFormat = u"{0} - {1}";

using NowPlayingPayload = std::array<std::uint8_t, kPayloadBytes>;

// The text: "\0" + category + "\0" + flag + "\0" + format + "\0" + arg0 + "\0" + arg1 + "\0"
// + arg2 + "\0WMContentID" + U+0000, where "\0" is backslash and digit zero.
std::u16string nowPlayingText(std::u16string_view category, bool enabled, std::u16string_view arg0,
                              std::u16string_view arg1, std::u16string_view arg2,
                              std::u16string_view format = kDefaultNowPlayingFormat);

// The music message's text for the line `format` makes of these (the user's format, with {0}
// the artists and {1} the title): the title goes in argument 0, the artists in argument 1 and
// the album in argument 2, as in the media player's own message, with the template to match.
std::u16string musicMessageText(bool enabled, std::u16string_view artists,
                                std::u16string_view title, std::u16string_view album,
                                std::u16string_view format = kDefaultNowPlayingFormat);

// The text in UTF-16LE with one NUL after it, zero-filled; all zeros when it does not fit
// (128 code units or more). A text is never cut down here.
NowPlayingPayload buildNowPlayingPayload(std::u16string_view text);

// The music message's three texts, by what they are (not by their place in the message).
struct NowPlayingArguments {
    std::u16string arg0; // the artists
    std::u16string arg1; // the title
    std::u16string arg2; // the album
    bool operator==(const NowPlayingArguments&) const = default;
};

// The arguments shortened so that the music text made of them fits the block, instead of the
// block going out blank: the album goes first; then the longer of artists and title (the title
// when they are equal, each measured without its ellipsis) loses its last character, a
// surrogate pair as a whole, until the text fits, and each argument that lost characters ends
// in one "…". Arguments whose text fits come back unchanged.
NowPlayingArguments fitNowPlayingArguments(bool enabled, NowPlayingArguments arguments,
                                           std::u16string_view format = kDefaultNowPlayingFormat);

} // namespace tb
