/*
 * Cuts the executable's path after its last separator and appends fixed names to the rest.
 */
#include "localization/file_paths.h"

namespace tb {

std::u16string ExtractFilePath(std::u16string_view path) {
    const size_t cut = path.find_last_of(pathDelimiters());
    // Keeping the separator lets callers append a name directly: "/opt/app/tb" gives "/opt/app/",
    // and the language "de" then gives "/opt/app/lang/de.ini". Without a separator the results are
    // relative paths.
    return cut == std::u16string_view::npos ? std::u16string()
                                            : std::u16string(path.substr(0, cut + 1));
}

std::u16string languageFolder(std::u16string_view exeName) {
    return ExtractFilePath(exeName) + u"lang" + pathDelimiter();
}

std::u16string languageFilePath(std::u16string_view exeName, std::u16string_view language) {
    return languageFolder(exeName) + std::u16string(language) + u".ini";
}

std::u16string dumpFilePath(std::u16string_view exeName) {
    return ExtractFilePath(exeName) + u"currlang.ini";
}

} // namespace tb
