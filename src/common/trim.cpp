/*
 * One template takes characters off both ends of a view, and each public function hands it the
 * test for its own set. The sets build on each other: line ends are added to the blanks, then VT,
 * FF and 0x1A to those. Nothing is copied, so a result lasts only as long as the text given.
 */
#include "common/trim.h"

namespace tb {

namespace {

template <class Char, class IsBlank>
std::basic_string_view<Char> trimmed(std::basic_string_view<Char> s, IsBlank isBlank) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    // A text of nothing but blanks is already empty here, and the test for that keeps back() off
    // an empty view.
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

template <class Char> bool isBlank(Char c) {
    return c == Char(' ') || c == Char('\t');
}

template <class Char> bool isBlankOrLineEnd(Char c) {
    return isBlank(c) || c == Char('\r') || c == Char('\n');
}

} // namespace

std::string_view trimBlanks(std::string_view s) {
    return trimmed(s, isBlank<char>);
}

std::string_view trimBlanksAndLineEnds(std::string_view s) {
    return trimmed(s, isBlankOrLineEnd<char>);
}

std::u16string_view trimBlanksAndLineEnds(std::u16string_view s) {
    return trimmed(s, isBlankOrLineEnd<char16_t>);
}

std::u16string_view trimWhitespaceAndEofMark(std::u16string_view s) {
    return trimmed(
        s, [](char16_t c) { return isBlankOrLineEnd(c) || c == u'\v' || c == u'\f' || c == 0x1A; });
}

} // namespace tb
