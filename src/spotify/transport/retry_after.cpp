/*
 * Turns a Retry-After value into a wait in seconds, given either as a plain count or as an HTTP
 * date measured against the caller's clock. Digits are tried first, and anything else goes through
 * the date reader, which yields nothing unless every field fits. Results lie between zero and a
 * fixed ceiling.
 */
#include "spotify/transport/retry_after.h"

#include "common/ascii_case.h"
#include "common/trim.h"

#include <array>
#include <string>
#include <vector>

namespace tb {

namespace {

using std::chrono::seconds;

constexpr seconds kLongestDelay{100LL * 365 * 24 * 3600};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool allDigits(std::string_view s) {
    if (s.empty())
        return false;
    for (const char c : s)
        if (!isDigit(c))
            return false;
    return true;
}

// Expects digits only. Stopping at the ceiling inside the loop keeps a very long digit string from
// overflowing.
long long number(std::string_view digits) {
    long long value = 0;
    for (const char c : digits) {
        value = value * 10 + (c - '0');
        if (value > kLongestDelay.count())
            return kLongestDelay.count();
    }
    return value;
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // Years are counted from March, so the leap day falls at the end: January and February belong
    // to the year before. For 1970-01-01 y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4
    // * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

unsigned daysInMonth(long long y, unsigned m) {
    static constexpr std::array<unsigned, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

std::optional<unsigned> monthOf(std::string_view name) {
    static constexpr std::array<std::string_view, 12> months{
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    const std::string lowered = asciiLowered(name);
    for (unsigned i = 0; i < months.size(); ++i)
        if (lowered == months[i])
            return i + 1;
    return std::nullopt;
}

// "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994":
// a weekday, then a month name, a day, a year and a time in the order of the form.
std::optional<seconds> httpDate(std::string_view value) {
    // Blank, comma and hyphen all separate and empty pieces are dropped, so the three forms each
    // leave five parts once "GMT" is gone.
    std::vector<std::string_view> parts;
    for (std::size_t at = 0; at < value.size();) {
        const std::size_t end = value.find_first_of(" ,-", at);
        const std::size_t stop = end == std::string_view::npos ? value.size() : end;
        if (stop > at)
            parts.push_back(value.substr(at, stop - at));
        at = stop + 1;
    }
    if (!parts.empty() && asciiLowered(parts.back()) == "gmt")
        parts.pop_back();
    if (parts.size() != 5)
        return std::nullopt;
    std::optional<unsigned> month;
    std::vector<std::string_view> numbers;
    std::string_view time;
    // Part 0, the weekday, is not checked. The day comes before the year in all three forms, so
    // numbers holds them in that order.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (allDigits(parts[i]))
            numbers.push_back(parts[i]);
        else if (parts[i].size() == 8 && parts[i][2] == ':' && parts[i][5] == ':')
            time = parts[i];
        else
            month = monthOf(parts[i]);
    }
    // Four parts were sorted, so a month, a time and two numbers mean exactly one of each field.
    if (!month || numbers.size() != 2 || time.empty() || numbers[0].size() > 2 ||
        (numbers[1].size() != 2 && numbers[1].size() != 4))
        return std::nullopt;
    const std::string_view hh = time.substr(0, 2), mm = time.substr(3, 2), ss = time.substr(6, 2);
    if (!allDigits(hh) || !allDigits(mm) || !allDigits(ss))
        return std::nullopt;
    long long year = number(numbers[1]);
    // 94 becomes 1994, 69 becomes 2069.
    if (numbers[1].size() == 2)
        year += year < 70 ? 2000 : 1900; // two-digit years of the RFC 850 form
    const auto day = static_cast<unsigned>(number(numbers[0]));
    const long long hour = number(hh), minute = number(mm), second = number(ss);
    // Second 60 admits a leap second, which counts as the first second of the next minute.
    if (day < 1 || day > daysInMonth(year, *month) || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    return seconds{daysFromCivil(year, *month, day) * 86400 + hour * 3600 + minute * 60 + second};
}

} // namespace

std::optional<seconds> retryAfterDelay(std::string_view value,
                                       std::chrono::system_clock::time_point now) {
    value = trimBlanks(value);
    if (allDigits(value))
        return seconds{number(value)};
    const std::optional<seconds> date = httpDate(value);
    if (!date)
        return std::nullopt;
    const seconds sinceEpoch = std::chrono::duration_cast<seconds>(now.time_since_epoch());
    // A date already past means no wait. Cutting now to whole seconds rounds the wait up: a date
    // at 100 with now at 98.7 gives 2 seconds.
    return *date > sinceEpoch ? std::min(*date - sinceEpoch, kLongestDelay) : seconds{0};
}

} // namespace tb
