/*
 * Turns a time point into local-time text through the C library and widens it to UTF-16.
 */
#include "common/local_time.h"

#include "common/utf.h"

#include <ctime>

namespace tb {

std::u16string localTimeText(std::chrono::system_clock::time_point at, const char* format) {
    const std::time_t t = std::chrono::system_clock::to_time_t(at);
    const std::tm* local = std::localtime(&t);
    if (!local)
        return u"?";
    char text[32] = {};
    // strftime returns 0 when the text and its terminating null do not fit the buffer.
    if (std::strftime(text, sizeof text, format, local) == 0)
        return u"?";
    return fromAscii(text);
}

} // namespace tb
