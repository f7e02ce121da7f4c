#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace talven::emulator {

// The printer's own clock: the system's time moved by a configured offset, so that a writer's
// developer can reach a shift older than 24 hours or fiscal records on other days without waiting.
class PrinterClock {
public:
    explicit PrinterClock(std::int64_t offsetSeconds) : offset_(offsetSeconds) {}
    std::chrono::system_clock::time_point Now() const
    {
        return std::chrono::system_clock::now() + std::chrono::seconds(offset_);
    }
    std::int64_t NowSeconds() const
    {
        return std::chrono::duration_cast<std::chrono::seconds>(Now().time_since_epoch()).count();
    }

private:
    std::int64_t offset_;
};

// Local time texts of a moment given in seconds since the epoch.
std::string FormatDateTime(std::int64_t seconds); // "dd.MM.yyyy HH:mm:ss"
std::string FormatDate(std::int64_t seconds);     // "dd.MM.yyyy"
std::string DayKey(std::int64_t seconds);         // "yyyy-MM-dd"
// "yyyy-MM-ddTHH:mm:ss.mmm+hh:mm", local time with its offset from UTC.
std::string IsoTimestamp(std::chrono::system_clock::time_point moment);

} // namespace talven::emulator
