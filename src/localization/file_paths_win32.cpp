#include "localization/file_paths.h"

namespace tb {

char16_t pathDelimiter() {
    return u'\\';
}

// A drive's colon ends the folder part too, as in "C:tunebeacon.exe".
std::u16string_view pathDelimiters() {
    return u"\\/:";
}

} // namespace tb
