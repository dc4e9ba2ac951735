#include "common/terminal_text.h"

namespace tb {

namespace {

void appendHex(std::u16string& out, unsigned value, int digits) {
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.push_back(kHex[(value >> shift) & 0xF]);
}

// The bidirectional formatting characters: a terminal that honours them shows the rest of the
// line reordered, so a title could display a line other than the one written.
bool reordersText(char16_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
           c == 0x200F || c == 0x061C;
}

} // namespace

std::u16string escapedForTerminal(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if ((c < 0x20 && c != u'\r') || c == 0x7F) {
            out += u"\\x";
            appendHex(out, c, 2);
        } else if ((c >= 0x80 && c <= 0x9F) || reordersText(c)) {
            out += u"\\u";
            appendHex(out, c, 4);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace tb
