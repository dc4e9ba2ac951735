// Spotify ends a sign-in six months after it was made, however often its token was renewed
// since. The time of the sign-in is kept with the stored session (it is no secret), so the
// program can say ahead of time when the user will have to sign in again.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace tb {

// The settings value that holds the time of the sign-in.
inline constexpr char16_t kSignInTime[] = u"SignInTime";

// How long before the end the program starts to say so.
inline constexpr std::chrono::hours kSignInEndNotice{7 * 24};

// Six calendar months after `signedIn` (the last day of a shorter month when the day is
// missing there), in UTC.
std::chrono::system_clock::time_point signInEnd(std::chrono::system_clock::time_point signedIn);

// The stored form of a sign-in's time (whole seconds since 1970, in decimal) and back;
// nothing for a value that is not one.
std::u16string storedSignInTime(std::chrono::system_clock::time_point at);
std::optional<std::chrono::system_clock::time_point> signInTimeOf(const std::u16string& stored);

// The end's day as the page and the balloon say it: year-month-day in this computer's time.
std::u16string signInEndDay(std::chrono::system_clock::time_point end);

} // namespace tb
