// Text bound for a terminal. Titles, artists, server answers and file names reach standard
// error in the debug echo and in reports; a terminal would run the escape sequences in them,
// and a line feed in them could forge whole lines of the log.
#pragma once

#include <string>
#include <string_view>

namespace tb {

// The text with every control character written out: the C0 controls and DEL as \xHH
// (ESC as \x1b, a line feed as \x0a), the C1 controls and the bidirectional formatting
// characters (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) as \uHHHH. A
// carriage return stays: the debug lines use it between their own parts, and it cannot start a
// line of its own.
std::u16string escapedForTerminal(std::u16string_view text);

} // namespace tb
