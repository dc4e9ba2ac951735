/*
 * Supplies the slash as the only path separator for the functions of file_paths.cpp.
 */
#include "localization/file_paths.h"

namespace tb {

char16_t pathDelimiter() {
    return u'/';
}

std::u16string_view pathDelimiters() {
    return u"/";
}

} // namespace tb
