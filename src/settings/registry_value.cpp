/*
 * Turns integers and strings into a type code with raw bytes and back, and builds the error texts
 * for it. Both stores and tests of stored data depend on the byte layout here: low byte first, and
 * strings closed by a NUL.
 */
#include "settings/registry_value.h"

#include "common/app_error.h"

namespace tb {

namespace {
std::u16string quoted(std::u16string_view before, std::u16string_view name) {
    std::u16string text(before);
    text += u'\'';
    text += name;
    text += u'\'';
    return text;
}
} // namespace

void throwFailedToGetData(std::u16string_view name) {
    throw AppError(quoted(u"Failed to get data for ", name));
}

void throwInvalidDataType(std::u16string_view name) {
    throw AppError(quoted(u"Invalid data type for ", name));
}

void throwFailedToSetData(std::u16string_view name) {
    throw AppError(quoted(u"Failed to set data for ", name));
}

RegValue dwordValue(std::int32_t value) {
    // Unsigned bits make the shifts plain for negative numbers: -2 becomes FE FF FF FF.
    const auto bits = static_cast<std::uint32_t>(value);
    return {kRegDword,
            {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
             static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)}};
}

RegValue stringValue(std::u16string_view text) {
    RegValue value{kRegSz, {}};
    // Two bytes for each unit and two for the NUL: "ab" takes 6 bytes, 61 00 62 00 00 00.
    value.data.reserve((text.size() + 1) * 2);
    for (char16_t c : text) {
        value.data.push_back(static_cast<std::uint8_t>(c));
        value.data.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    value.data.push_back(0);
    value.data.push_back(0);
    return value;
}

std::int32_t readIntegerRule(const RegValue* value, std::u16string_view name) {
    // The data is fetched into a 4-byte buffer first, so a short string passes the size check
    // and only then fails on its type.
    if (!value || value->data.size() > 4)
        throwFailedToGetData(name);
    // The string "a" has 4 bytes and fails here; "ab" has 6 and has already failed above.
    if (value->type != kRegDword)
        throwInvalidDataType(name);
    std::uint32_t bits = 0;
    // Missing high bytes count as zero: 05 01 gives 5 + 256 = 261, and a REG_DWORD without data
    // gives 0.
    for (std::size_t i = 0; i < value->data.size(); ++i)
        bits |= static_cast<std::uint32_t>(value->data[i]) << (8 * i);
    return static_cast<std::int32_t>(bits);
}

std::u16string readStringRule(const RegValue* value, std::u16string_view name) {
    // Checked before the type, so an empty value of another type reads as empty text, not as an
    // error.
    if (!value || value->data.empty())
        return {};
    if (value->type != kRegSz && value->type != kRegExpandSz)
        throwInvalidDataType(name);
    std::u16string text;
    // Stops before an odd last byte: of 5 bytes, two pairs are read. Data without a NUL is taken
    // to its end.
    for (std::size_t i = 0; i + 1 < value->data.size(); i += 2) {
        const auto c = static_cast<char16_t>(value->data[i] | (value->data[i + 1] << 8));
        if (c == 0)
            break;
        text.push_back(c);
    }
    return text;
}

} // namespace tb
