#include "base/local_time.h"

#include "base/error.h"

#include "base/windows_win32.h"

#include <cstdint>

namespace talven {
namespace {

// 100-nanosecond intervals between 1601-01-01 (FILETIME's origin) and 1970-01-01.
constexpr std::int64_t UnixEpochAsFileTime = 116444736000000000LL;
constexpr std::int64_t FileTimeUnitsPerSecond = 10000000LL;

SYSTEMTIME UtcOf(std::time_t moment)
{
    const std::int64_t units = static_cast<std::int64_t>(moment) * FileTimeUnitsPerSecond + UnixEpochAsFileTime;
    FILETIME file{static_cast<DWORD>(units & 0xFFFFFFFF), static_cast<DWORD>(units >> 32)};
    SYSTEMTIME utc{};
    if (!FileTimeToSystemTime(&file, &utc))
        throw Error("Cannot convert the time");
    return utc;
}

std::int64_t SecondsOf(const SYSTEMTIME& time)
{
    FILETIME file{};
    SystemTimeToFileTime(&time, &file);
    const std::int64_t units = (static_cast<std::int64_t>(file.dwHighDateTime) << 32) | file.dwLowDateTime;
    return units / FileTimeUnitsPerSecond;
}

int DayOfYear(const SYSTEMTIME& time)
{
    SYSTEMTIME first = time;
    first.wMonth = 1;
    first.wDay = 1;
    first.wHour = first.wMinute = first.wSecond = first.wMilliseconds = 0;
    SYSTEMTIME day = time;
    day.wHour = day.wMinute = day.wSecond = day.wMilliseconds = 0;
    return static_cast<int>((SecondsOf(day) - SecondsOf(first)) / 86400);
}

} // namespace

// The user's time zone as Windows keeps it, with its daylight-saving rules for that moment's year.
// The zone is read once per call: this year's rules are the ones just read, and only a moment in
// another year, whose rules may differ, has the system look its own up.
LocalTimeParts LocalTime(std::time_t moment)
{
    const SYSTEMTIME utc = UtcOf(moment);
    TIME_ZONE_INFORMATION zone{};
    const DWORD kind = GetTimeZoneInformation(&zone);
    SYSTEMTIME today{};
    GetSystemTime(&today);
    const bool thisYear = kind != TIME_ZONE_ID_INVALID && utc.wYear == today.wYear;
    SYSTEMTIME local{};
    if (!SystemTimeToTzSpecificLocalTime(thisYear ? &zone : nullptr, &utc, &local))
        throw Error("Cannot convert the time");

    LocalTimeParts parts;
    parts.fields.tm_year = local.wYear - 1900;
    parts.fields.tm_mon = local.wMonth - 1;
    parts.fields.tm_mday = local.wDay;
    parts.fields.tm_hour = local.wHour;
    parts.fields.tm_min = local.wMinute;
    parts.fields.tm_sec = local.wSecond;
    parts.fields.tm_wday = local.wDayOfWeek;
    parts.fields.tm_yday = DayOfYear(local);
    parts.utcOffsetSeconds = static_cast<long>(SecondsOf(local) - SecondsOf(utc));
    parts.fields.tm_isdst = kind == TIME_ZONE_ID_INVALID
                                ? -1
                                : parts.utcOffsetSeconds != -static_cast<long>(zone.Bias + zone.StandardBias) * 60;
    return parts;
}

} // namespace talven
