// Integers as the Settings page shows and takes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tb {

// Decimal, with a minus sign for negative numbers.
std::u16string integerText(std::int32_t value);

// An optional sign and decimal digits, nothing else, within the signed 32-bit range.
std::optional<std::int32_t> parseInteger(std::u16string_view text);

} // namespace tb
