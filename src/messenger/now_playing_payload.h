// The messenger's Now Playing message: a fixed 256-byte UTF-16LE block. No OS dependency.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tb {

inline constexpr std::size_t kPayloadBytes = 256;
inline constexpr std::uint32_t kNowPlayingCopyDataId = 1351; // dwData of WM_COPYDATA

using NowPlayingPayload = std::array<std::uint8_t, kPayloadBytes>;

// The text: "\0" + category + "\0" + flag + "\0{0} - {1}\0" + arg0 + "\0" + arg1 + "\0"
// + arg2 + "\0WMContentID" + U+0000, where "\0" is backslash and digit zero.
std::u16string nowPlayingText(std::u16string_view category, bool enabled, std::u16string_view arg0,
                              std::u16string_view arg1, std::u16string_view arg2);

// The text in UTF-16LE with one NUL after it, zero-filled; all zeros when it does not fit
// (128 code units or more). A text is never cut down.
NowPlayingPayload buildNowPlayingPayload(std::u16string_view text);

} // namespace tb
