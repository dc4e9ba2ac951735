// A registry value as the registry keeps it: a type code and raw bytes. The read rules here
// decide, from those alone, what ReadInteger and ReadString give or which error they raise, so
// every store answers alike, also for values a person or another program put there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tb {

// The registry's own type codes.
enum : std::uint32_t {
    kRegNone = 0,
    kRegSz = 1,
    kRegExpandSz = 2,
    kRegBinary = 3,
    kRegDword = 4,
    kRegDwordBigEndian = 5,
    kRegMultiSz = 7,
    kRegQword = 11,
};

struct RegValue {
    std::uint32_t type = kRegNone;
    std::vector<std::uint8_t> data;
    bool operator==(const RegValue&) const = default;
};

// REG_DWORD, little-endian.
RegValue dwordValue(std::int32_t value);
// REG_SZ: UTF-16LE with its terminating NUL.
RegValue stringValue(std::u16string_view text);

// A missing value or one longer than 4 bytes: "Failed to get data for '%s'"; 4 bytes or less of
// another type than REG_DWORD: "Invalid data type for '%s'".
std::int32_t readIntegerRule(const RegValue* value, std::u16string_view name);
// Empty for a missing or empty value; the text up to its first NUL for REG_SZ and
// REG_EXPAND_SZ; "Invalid data type for '%s'" for data of any other type.
std::u16string readStringRule(const RegValue* value, std::u16string_view name);

[[noreturn]] void throwFailedToGetData(std::u16string_view name);
[[noreturn]] void throwInvalidDataType(std::u16string_view name);
[[noreturn]] void throwFailedToSetData(std::u16string_view name);

} // namespace tb
