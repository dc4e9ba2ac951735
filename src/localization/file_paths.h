// Paths of the language files, built from the executable's path with this platform's
// separator.
#pragma once

#include <string>
#include <string_view>

namespace tb {

// The separator this platform writes between folders.
char16_t pathDelimiter();
// Every character that ends a folder name in a path here; pathDelimiter() among them.
std::u16string_view pathDelimiters();

// The folder part of a path, up to and with its last separator; empty when it has none.
std::u16string ExtractFilePath(std::u16string_view path);

// The folder of the language files beside the executable, ending in a separator.
std::u16string languageFolder(std::u16string_view exeName);

// The file of a language: that folder, the name and ".ini".
std::u16string languageFilePath(std::u16string_view exeName, std::u16string_view language);

// The dump of the current texts, beside the executable.
std::u16string dumpFilePath(std::u16string_view exeName);

} // namespace tb
