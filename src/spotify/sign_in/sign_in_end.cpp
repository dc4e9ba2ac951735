/*
 * Works out when a sign-in runs out and turns its time into stored text and back. The stored text
 * is parsed strictly, so whatever storedSignInTime writes for a ten-digit time reads back to the
 * same second.
 */
#include "spotify/sign_in/sign_in_end.h"

#include "common/local_time.h"
#include "common/utf.h"

namespace tb {

namespace {
using Clock = std::chrono::system_clock;
using std::chrono::days;
using std::chrono::year_month_day;
} // namespace

Clock::time_point signInEnd(Clock::time_point signedIn) {
    const auto day = std::chrono::floor<days>(signedIn);
    const year_month_day date{day};
    // Adding months leaves the day number alone: 31 August 2025 becomes 31 February 2026, which is
    // not ok() and is pulled back to 28 February; unchecked, sys_days would roll it into March.
    year_month_day later = date + std::chrono::months(6);
    if (!later.ok()) // the 31st of a month of 30 days, or February
        later = later.year() / later.month() / std::chrono::last;
    return std::chrono::sys_days(later) + (signedIn - day);
}

std::u16string storedSignInTime(Clock::time_point at) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch());
    return fromAscii(std::to_string(seconds.count()));
}

std::optional<Clock::time_point> signInTimeOf(const std::u16string& stored) {
    // Ten digits reach the year 2286; more is no time of a sign-in.
    if (stored.empty() || stored.size() > 10)
        return std::nullopt;
    // Ten digits at most, so the sum cannot overflow.
    long long seconds = 0;
    for (char16_t c : stored) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        seconds = seconds * 10 + (c - u'0');
    }
    return Clock::time_point(std::chrono::seconds(seconds));
}

std::u16string signInEndDay(Clock::time_point end) {
    return localTimeText(end, "%Y-%m-%d");
}

} // namespace tb
