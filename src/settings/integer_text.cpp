/*
 * Turns 32-bit integers into decimal text and checks typed text strictly, giving no value instead
 * of an error for anything it does not take.
 */
#include "settings/integer_text.h"

#include "common/utf.h"

namespace tb {

std::u16string integerText(std::int32_t value) {
    return fromAscii(std::to_string(value));
}

std::optional<std::int32_t> parseInteger(std::u16string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    std::int64_t magnitude = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        magnitude = magnitude * 10 + (c - u'0');
        // Tested after each digit, so a long text cannot overflow the 64-bit sum; 2147483648
        // passes here only because -2147483648 is valid.
        if (magnitude > 2147483648LL)
            return std::nullopt;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > 2147483647LL)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

} // namespace tb
