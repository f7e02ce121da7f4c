#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace talven::emulator {

// A calendar day, as "dd.MM.yyyy" reads; `key` is "yyyy-MM-dd", which sorts as the days do.
struct CalendarDay {
    int day = 0;
    int month = 0;
    int year = 0;
    std::string Key() const;
};

// Reads "dd.MM.yyyy" (one-digit day and month allowed) and checks that the day exists.
std::optional<CalendarDay> ParseDay(std::string_view text);

} // namespace talven::emulator
