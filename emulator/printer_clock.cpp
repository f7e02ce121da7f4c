#include "emulator/printer_clock.h"

#include "base/local_time.h"

#include <cstdio>
#include <ctime>

namespace talven::emulator {
namespace {

LocalTimeParts Local(std::int64_t seconds) { return LocalTime(static_cast<std::time_t>(seconds)); }

std::string Format(std::int64_t seconds, const char* pattern)
{
    const std::tm parts = Local(seconds).fields;
    char buffer[64];
    std::strftime(buffer, sizeof buffer, pattern, &parts);
    return buffer;
}

} // namespace

std::string FormatDateTime(std::int64_t seconds) { return Format(seconds, "%d.%m.%Y %H:%M:%S"); }
std::string FormatDate(std::int64_t seconds) { return Format(seconds, "%d.%m.%Y"); }
std::string DayKey(std::int64_t seconds) { return Format(seconds, "%Y-%m-%d"); }

std::string IsoTimestamp(std::chrono::system_clock::time_point moment)
{
    const auto sinceEpoch = moment.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count();
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000;
    const LocalTimeParts parts = Local(seconds);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &parts.fields);
    const long offset = parts.utcOffsetSeconds;
    const long magnitude = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof text, "%s.%03d%c%02ld:%02ld", date, static_cast<int>(millis < 0 ? 0 : millis),
                  offset < 0 ? '-' : '+', magnitude / 3600, magnitude % 3600 / 60);
    return text;
}

} // namespace talven::emulator
