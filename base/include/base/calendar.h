#pragma once

#include <chrono>

namespace talven {

// Whether the day exists in the proleptic Gregorian calendar (29 February only in leap years: 2000
// is one, 1900 is not). Out-of-range numbers are no day, whatever their size.
constexpr bool IsCalendarDate(int year, int month, int day)
{
    if (year < static_cast<int>(std::chrono::year::min()) || year > static_cast<int>(std::chrono::year::max()) ||
        month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    return date.ok();
}

} // namespace talven
