#include "common/charsets.h"

#include <climits>
#include <windows.h>

namespace tb {

namespace {

// MultiByteToWideChar into a string sized by a first call; nothing when the call fails.
std::optional<std::u16string> convert(UINT codePage, DWORD flags, std::string_view bytes) {
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(codePage, flags, bytes.data(), size, nullptr, 0);
    if (length <= 0)
        return std::nullopt;
    std::u16string text(static_cast<std::size_t>(length), u'\0');
    if (MultiByteToWideChar(codePage, flags, bytes.data(), size,
                            reinterpret_cast<wchar_t*>(text.data()), length) != length)
        return std::nullopt;
    return text;
}

} // namespace

std::optional<std::u16string> decodeCharset(std::string_view charset, std::string_view bytes) {
    const std::optional<unsigned> codePage = windowsCodePageOf(charset);
    if (!codePage || !IsValidCodePage(*codePage) || bytes.size() > INT_MAX)
        return std::nullopt;
    if (bytes.empty())
        return std::u16string();
    if (auto whole = convert(*codePage, MB_ERR_INVALID_CHARS, bytes))
        return whole;
    // The stateful pages (ISO-2022-JP) take no flags and replace what they cannot read themselves.
    if (GetLastError() == ERROR_INVALID_FLAGS)
        return convert(*codePage, 0, bytes);

    // Something does not convert: character by character, each the shortest run of bytes
    // that converts, and a byte that starts none becomes U+FFFD, as iconv does it.
    CPINFO info{};
    const std::size_t longest =
        GetCPInfo(*codePage, &info) && info.MaxCharSize > 1 ? info.MaxCharSize : 1;
    std::u16string text;
    for (std::size_t at = 0; at < bytes.size();) {
        std::optional<std::u16string> character;
        std::size_t length = 1;
        for (; length <= longest && at + length <= bytes.size(); ++length) {
            character = convert(*codePage, MB_ERR_INVALID_CHARS, bytes.substr(at, length));
            if (character)
                break;
        }
        if (character) {
            text += *character;
            at += length;
        } else {
            text.push_back(u'\uFFFD');
            ++at;
        }
    }
    return text;
}

} // namespace tb
