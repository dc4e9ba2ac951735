// Text in any charset an answer may name, through the operating system's own converter: iconv
// on Linux, MultiByteToWideChar on Windows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tb {

// Nothing when the converter does not know the charset, or the name is not one a charset can
// have (only letters, digits and "-_.:", at most 40 of them), so no option of the converter can
// be smuggled in with it. Each byte the converter cannot read, a sequence cut off at the end
// included, becomes one U+FFFD, and the conversion goes on with the next byte.
std::optional<std::u16string> decodeCharset(std::string_view charset, std::string_view bytes);

// The name as the converter may be given it: true when it is a charset's name in form.
bool isCharsetName(std::string_view charset);

// The Windows code page of a charset name, matched without regard to case and to the "-_.:"
// between its parts (so "Windows-1251", "cp1251" and "windows_1251" are one); nothing for a
// name Windows has no code page for.
std::optional<unsigned> windowsCodePageOf(std::string_view charset);

} // namespace tb
