// The player's state as a failed expectation shows it.
#pragma once

#include "common/utf.h"
#include "spotify/local_player/local_player.h"

#include <ostream>

namespace tb {

// Builds the text googletest shows for a state in a failed expectation, found by
// argument-dependent lookup because it shares LocalPlayerState's namespace; a state with present
// false prints as {no player}, without its other fields.
inline void PrintTo(const LocalPlayerState& state, std::ostream* out) {
    if (!state.present) {
        *out << "{no player}";
        return;
    }
    *out << "{"
         << (state.playing   ? "playing"
             : state.stopped ? "stopped"
                             : "not playing")
         << ", \"" << toUtf8(state.title) << "\" by [";
    for (std::size_t i = 0; i < state.artists.size(); ++i)
        *out << (i ? ", \"" : "\"") << toUtf8(state.artists[i]) << "\"";
    *out << "], album \"" << toUtf8(state.album) << "\", art \"" << toUtf8(state.artUrl) << "\"}";
}

} // namespace tb
