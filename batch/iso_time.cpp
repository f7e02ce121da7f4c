#include "batch/iso_time.h"

#include "base/calendar.h"
#include "base/local_time.h"
#include "base/text.h"

#include <chrono>

namespace talven {

namespace {

// Reads a fixed count of digits at the text's start, removing them.
std::optional<int> Digits(std::string_view& text, std::size_t count)
{
    if (text.size() < count)
        return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!IsDigit(text[i]))
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    text.remove_prefix(count);
    return value;
}

// Removes the character from the text's start, where it stands there.
bool Skip(std::string_view& text, char c)
{
    if (text.empty() || text.front() != c)
        return false;
    text.remove_prefix(1);
    return true;
}

// The local time's moment: the offset that applies then is the one at that moment, found from a
// first guess made with the offset at the wall-clock reading taken as UTC.
std::time_t FromLocalTime(std::time_t wallClockAsUtc)
{
    const std::time_t guess = wallClockAsUtc - LocalTime(wallClockAsUtc).utcOffsetSeconds;
    return wallClockAsUtc - LocalTime(guess).utcOffsetSeconds;
}

} // namespace

std::optional<std::time_t> ParseIsoTime(std::string_view text)
{
    const std::optional<int> year = Digits(text, 4);
    const bool dash1 = Skip(text, '-');
    const std::optional<int> month = Digits(text, 2);
    const bool dash2 = Skip(text, '-');
    const std::optional<int> day = Digits(text, 2);
    if (!year || !dash1 || !month || !dash2 || !day || !IsCalendarDate(*year, *month, *day))
        return std::nullopt;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (Skip(text, 'T') || Skip(text, ' ')) {
        const std::optional<int> h = Digits(text, 2);
        const bool colon = Skip(text, ':');
        const std::optional<int> m = Digits(text, 2);
        if (!h || !colon || !m || *h > 23 || *m > 59)
            return std::nullopt;
        hour = *h;
        minute = *m;
        if (Skip(text, ':')) {
            const std::optional<int> s = Digits(text, 2);
            if (!s || *s > 59)
                return std::nullopt;
            second = *s;
        }
    }
    const std::chrono::sys_days date{std::chrono::year_month_day{
        std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)), std::chrono::day(static_cast<unsigned>(*day))}};
    const std::time_t wallClock =
        static_cast<std::time_t>(date.time_since_epoch().count()) * 86400 + hour * 3600 + minute * 60 + second;
    if (text.empty())
        return FromLocalTime(wallClock);
    if (Skip(text, 'Z'))
        return text.empty() ? std::optional<std::time_t>(wallClock) : std::nullopt;
    const char sign = text.front();
    if (!Skip(text, '+') && !Skip(text, '-'))
        return std::nullopt;
    const std::optional<int> offsetHours = Digits(text, 2);
    const bool colon = Skip(text, ':');
    const std::optional<int> offsetMinutes = Digits(text, 2);
    if (!offsetHours || !colon || !offsetMinutes || !text.empty() || *offsetHours > 23 || *offsetMinutes > 59)
        return std::nullopt;
    const std::time_t offset = *offsetHours * 3600 + *offsetMinutes * 60;
    return sign == '+' ? wallClock - offset : wallClock + offset;
}

} // namespace talven
