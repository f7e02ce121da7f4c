#pragma once

#include <ctime>
#include <optional>
#include <string_view>

namespace talven {

// The moment an ISO 8601 time names: a day (2026-12-22), with a time of day (T10:15 or T10:15:30,
// a blank may stand for the T), and with its offset from UTC (Z, +03:00) as TALVEN writes its times.
// A time without an offset is the user's local time, a day alone its first second. Nothing for any
// other text.
std::optional<std::time_t> ParseIsoTime(std::string_view text);

} // namespace talven
