/*
 * Lowers and compares whole strings one code unit at a time through asciiLower, with one template
 * for each job behind both the char and char16_t overloads.
 */
#include "common/ascii_case.h"

#include <algorithm>

namespace tb {

namespace {

template <class Char> std::basic_string<Char> lowered(std::basic_string_view<Char> s) {
    std::basic_string<Char> out(s);
    // Rewrites the copy in place, unit for unit, so the length stays and the bytes of multibyte
    // UTF-8 characters pass unchanged.
    std::transform(out.begin(), out.end(), out.begin(), [](Char c) { return asciiLower(c); });
    return out;
}

template <class Char>
bool equalIgnoringCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    // With both ends given, texts of unequal length differ ("abc" and "ABCD") and neither is read
    // past its end.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](Char x, Char y) { return asciiLower(x) == asciiLower(y); });
}

} // namespace

std::string asciiLowered(std::string_view s) {
    return lowered(s);
}

std::u16string asciiLowered(std::u16string_view s) {
    return lowered(s);
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return equalIgnoringCase(a, b);
}

bool equalsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    return equalIgnoringCase(a, b);
}

} // namespace tb
