/*
 * Reads a format one code unit at a time, with a single test for what counts as a placeholder.
 * Checking, the album question, the message's template and the filled-in line all share that test,
 * so they agree on every brace. No state is kept between calls.
 */
#include "messenger/now_playing_format.h"

namespace tb {

namespace {
// The argument index of a placeholder at `at`, or -1 where there is none.
int placeholderAt(std::u16string_view format, std::size_t at) {
    // Three units must remain from here: "{1}" at 0 passes with size 3, while "{1" at the end is
    // no placeholder.
    if (at + 2 >= format.size() || format[at] != u'{' || format[at + 2] != u'}')
        return -1;
    const char16_t digit = format[at + 1];
    return digit >= u'0' && digit <= u'2' ? digit - u'0' : -1;
}
} // namespace

bool validNowPlayingFormat(std::u16string_view format) {
    if (format.size() > kLongestNowPlayingFormat)
        return false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // With the loop's own step this passes all three units, so in "{0}}" the last brace is met
        // alone and refused.
        if (placeholderAt(format, i) >= 0)
            i += 2;
        else if (format[i] == u'{' || format[i] == u'}')
            return false;
    }
    return true;
}

bool formatNamesAlbum(std::u16string_view format) {
    for (std::size_t i = 0; i < format.size(); ++i)
        if (placeholderAt(format, i) == 2)
            return true;
    return false;
}

std::u16string messageTemplate(std::u16string_view format) {
    std::u16string swapped(format);
    for (std::size_t i = 0; i < swapped.size(); ++i) {
        const int index = placeholderAt(swapped, i);
        // "{0} - {1}" becomes "{1} - {0}"; the length never changes.
        if (index == 0 || index == 1)
            swapped[i + 1] = index == 0 ? u'1' : u'0';
        if (index >= 0)
            i += 2;
    }
    return swapped;
}

std::u16string applyNowPlayingFormat(std::u16string_view format, std::u16string_view artists,
                                     std::u16string_view title, std::u16string_view album) {
    const std::u16string_view arguments[] = {artists, title, album};
    std::u16string line;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const int index = placeholderAt(format, i);
        if (index < 0) {
            line.push_back(format[i]);
            continue;
        }
        // The inserted text is not scanned again, so a title that reads "{0}" stays as it is.
        line.append(arguments[index]);
        i += 2;
    }
    return line;
}

} // namespace tb
