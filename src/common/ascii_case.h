// Letter case of the ASCII letters A-Z alone, for names that protocols and file formats match
// without regard to it: header names, charsets, media types, registry key and value names.
// Every other character, accented letters included, stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace tb {

constexpr char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char16_t asciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}
constexpr char asciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char16_t asciiUpper(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

std::string asciiLowered(std::string_view s);
std::u16string asciiLowered(std::u16string_view s);

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);
bool equalsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b);

} // namespace tb
