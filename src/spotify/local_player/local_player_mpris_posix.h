// The follower of an MPRIS player, with the time a player is given to answer (the tests
// shorten it; makePlatformLocalPlayer gives mprisReadTimeout).
#pragma once

#include "spotify/local_player/local_player.h"

#include <chrono>
#include <memory>
#include <string>

namespace tb {

// How long a player has to answer a read of its properties; one that does not is taken as
// absent until it next announces a change.
constexpr std::chrono::milliseconds mprisReadTimeout{5000};

std::unique_ptr<LocalPlayer> makeMprisLocalPlayer(UiThread& ui, const std::u16string& player,
                                                  std::chrono::milliseconds readTimeout);

} // namespace tb
