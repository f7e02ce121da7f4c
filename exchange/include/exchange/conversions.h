#pragma once

#include "exchange/regional_settings.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talven {

// Whole numbers: leading blanks, an optional sign, then decimal digits, or hexadecimal digits after
// "$", "x", "X", "0x" or "0X"; nothing may follow. The value, decimal or hexadecimal, must fit a
// signed 32-bit number: "$7FFFFFFF" and "-$80000000" convert, "$80000000" and "$FFFFFFFF" do not.
std::optional<std::int32_t> TryStrToInt(std::string_view text);
// Throws "'%s' is not a valid integer value".
std::int32_t StrToInt(const std::string& text);

// Decimal numbers: blanks around, an optional sign, digits with the regional decimal separator (no
// thousands separator), an optional exponent after "E" or "e". A value beyond the range of a double
// does not convert; one too small for it becomes 0.
std::optional<double> TryStrToFloat(const std::string& text, const RegionalSettings& regional);
// Throws "'%s' is not a valid floating point value".
double StrToFloat(const std::string& text, const RegionalSettings& regional);

// Whether the text reads as a date in the regional short date order (day, month and year, or day
// and month of the current year), a date followed by a time of day, or a time of day alone.
bool IsDateTimeText(const std::string& text, const RegionalSettings& regional);

// A date alone in the regional short date order: day, month and year, or day and month of the
// current year, with the regional date separator; blanks around. A time of day is no date here.
std::optional<std::chrono::year_month_day> TryStrToDate(const std::string& text, const RegionalSettings& regional);

// Numbers as a printer reads them from a text argument, whatever the regional settings: blanks
// around, an optional "-", digits and, for a decimal, at most one "," or "." with digits after it.
bool IsPrinterDecimalText(std::string_view text);
bool IsPrinterWholeNumberText(std::string_view text);

// General form with at most 15 significant digits: fixed notation, scientific ("1E15", "1,5E-6")
// for magnitudes from 1E15 up and below 0.00001; no trailing zeros; the regional decimal separator.
std::string FloatToStrGeneral(double value, const RegionalSettings& regional);

// The clock's text in the regional long time format: hours (leading zero as the settings say, 1 to 12
// with the AM/PM designator on a 12-hour clock), the time separator, two-digit minutes and seconds.
std::string FormatLongTime(int hour, int minute, int second, const RegionalSettings& regional);

} // namespace talven
