// Spotify's refusals of a request that no renewal or retry will mend: a 403 whose error names
// its cause. Development-mode apps get them in 2026 when the app's owner has no Premium
// subscription, or when the signed-in account is not one of the app's users.
#pragma once

#include "spotify/web_api/rest_client.h"

#include <optional>
#include <string>

namespace tb {

struct Refusal {
    enum class Cause { OwnerWithoutPremium, UserNotRegistered, Other };
    Cause cause = Cause::Other;
    std::u16string message; // Spotify's own words, cut to a line's length
};

// The refusal a 403 answer states in its error's "message"; nothing for any other answer,
// or a 403 that names no cause.
std::optional<Refusal> refusalOf(const RestResponse& response);

} // namespace tb
