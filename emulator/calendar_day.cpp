#include "emulator/calendar_day.h"

#include "base/calendar.h"
#include "base/text.h"

#include <cstdio>

namespace talven::emulator {
namespace {

// Reads the digits at the front of `text`, at least minDigits and at most maxDigits of them.
std::optional<int> TakeNumber(std::string_view& text, std::size_t minDigits, std::size_t maxDigits)
{
    std::size_t digits = 0;
    int value = 0;
    while (digits < text.size() && IsDigit(text[digits]) && digits < maxDigits)
        value = value * 10 + (text[digits++] - '0');
    if (digits < minDigits)
        return std::nullopt;
    text.remove_prefix(digits);
    return value;
}

bool TakeDot(std::string_view& text)
{
    if (text.empty() || text.front() != '.')
        return false;
    text.remove_prefix(1);
    return true;
}

} // namespace

std::string CalendarDay::Key() const
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
    return buffer;
}

std::optional<CalendarDay> ParseDay(std::string_view text)
{
    const auto day = TakeNumber(text, 1, 2);
    if (!day || !TakeDot(text))
        return std::nullopt;
    const auto month = TakeNumber(text, 1, 2);
    if (!month || !TakeDot(text))
        return std::nullopt;
    const auto year = TakeNumber(text, 4, 4);
    if (!year || !text.empty() || !IsCalendarDate(*year, *month, *day))
        return std::nullopt;
    return CalendarDay{*day, *month, *year};
}

} // namespace talven::emulator
