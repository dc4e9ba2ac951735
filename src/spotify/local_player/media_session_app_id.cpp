/*
 * Matches a session's application id against an executable name, ignoring ASCII case; whether the
 * id holds a "!" or a path separator decides which part of it is compared.
 */
#include "spotify/local_player/media_session_app_id.h"

#include "common/ascii_case.h"

namespace tb {

bool mediaSessionAppIdNames(std::u16string_view appId, std::u16string_view imageName) {
    if (imageName.empty() || appId.empty())
        return false;
    if (const auto bang = appId.rfind(u'!'); bang != std::u16string_view::npos) {
        std::u16string_view stem = imageName;
        // "Spotify.exe" is cut to "Spotify"; a bare ".exe", just four characters long, stays
        // whole.
        if (stem.size() > 4 && equalsIgnoringAsciiCase(stem.substr(stem.size() - 4), u".exe"))
            stem.remove_suffix(4);
        return equalsIgnoringAsciiCase(appId.substr(bang + 1), stem);
    }
    if (const auto slash = appId.find_last_of(u"\\/"); slash != std::u16string_view::npos)
        appId.remove_prefix(slash + 1);
    return equalsIgnoringAsciiCase(appId, imageName);
}

} // namespace tb
