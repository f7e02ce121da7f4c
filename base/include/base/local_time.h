#pragma once

#include <ctime>

namespace talven {

// A moment in the user's local time: the calendar fields and the offset from UTC that applied then.
struct LocalTimeParts {
    std::tm fields{};
    long utcOffsetSeconds = 0;
};

LocalTimeParts LocalTime(std::time_t moment);

} // namespace talven
