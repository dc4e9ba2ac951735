// The user's own template of the Now Playing line: {0} the artists, {1} the title, {2} the
// album. The messenger fills it in itself; the text file gets it filled in here.
#pragma once

#include <string>
#include <string_view>

namespace tb {

inline constexpr std::size_t kLongestNowPlayingFormat = 64;

// Whether the messenger and the text file can take it: at most 64 code units, and no brace
// outside {0}, {1} and {2}.
bool validNowPlayingFormat(std::u16string_view format);

// Whether it shows the album, which is only looked up then.
bool formatNamesAlbum(std::u16string_view format);

// The format as the message carries it. The message follows the media player's own layout,
// which every receiver reads: the title is argument 0 and the artists argument 1 there, so {0}
// and {1} trade places and the messenger still shows the line the user wrote.
std::u16string messageTemplate(std::u16string_view format);

// The line as the messenger shows it: each {n} replaced by its argument, the rest as it is.
std::u16string applyNowPlayingFormat(std::u16string_view format, std::u16string_view artists,
                                     std::u16string_view title, std::u16string_view album);

} // namespace tb
