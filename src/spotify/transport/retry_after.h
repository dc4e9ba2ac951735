// The Retry-After header of an answer: how long the server asks to be left alone.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace tb {

// Seconds from `now`, given as a number of seconds or as an HTTP date (the IMF form, the
// RFC 850 form and asctime's); a date already past gives zero. Nothing for a value in neither
// form, a negative or fractional number among them. A number too large for the clock is held
// at a hundred years.
std::optional<std::chrono::seconds> retryAfterDelay(std::string_view value,
                                                    std::chrono::system_clock::time_point now);

} // namespace tb
