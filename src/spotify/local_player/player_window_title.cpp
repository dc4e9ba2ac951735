/*
 * Turns a window title into a player state with one search and up to two cuts.
 */
#include "spotify/local_player/player_window_title.h"

namespace tb {

LocalPlayerState stateFromPlayerWindowTitle(std::u16string_view title) {
    LocalPlayerState state;
    state.present = true;
    const auto separator = title.find(u" - ");
    if (separator == std::u16string_view::npos)
        return state;
    state.playing = true;
    // "A - B - C" gives the title "B - C".
    state.title = std::u16string(title.substr(separator + 3));
    if (separator > 0)
        state.artists.emplace_back(title.substr(0, separator));
    return state;
}

} // namespace tb
