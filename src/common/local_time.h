// A moment as this computer's clock shows it, for texts the user reads.
#pragma once

#include <chrono>
#include <string>

namespace tb {

// `at` in local time through strftime's `format` (at most 31 characters of result); "?" when
// the time cannot be had. User-interface thread only: the C library's result is shared.
std::u16string localTimeText(std::chrono::system_clock::time_point at, const char* format);

} // namespace tb
