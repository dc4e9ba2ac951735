// Blanks off both ends of a text. Formats disagree on what a blank is, so each set has its own
// name; the result is a view into the text given.
#pragma once

#include <string_view>

namespace tb {

// Spaces and tabs: the blanks around HTTP header values and media types.
std::string_view trimBlanks(std::string_view s);

// Spaces, tabs, CR and LF: a line of a hand-edited file read without caring how it ended, or a
// value pasted into an environment variable.
std::string_view trimBlanksAndLineEnds(std::string_view s);
std::u16string_view trimBlanksAndLineEnds(std::u16string_view s);

// Every white space (space, tab, CR, LF, VT, FF) and 0x1A, the end-of-file mark of old DOS
// editors, which the Windows private-profile reader skips around sections, keys and values.
std::u16string_view trimWhitespaceAndEofMark(std::u16string_view s);

} // namespace tb
