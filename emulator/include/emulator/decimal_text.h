#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talven::emulator {

// Reads a decimal number into a whole number of 10^-scale units: blanks around it, an optional "-"
// when allowSign, digits, then optionally "," or "." and more digits. Fraction digits beyond the scale
// must be zeros ("2,500" is 250 hundredths, "2,505" is no amount). No exponent, no thousands separator.
std::optional<std::int64_t> ParseDecimal(std::string_view text, int scale, bool allowSign = false);

// A plain decimal whole number with an optional "-", blanks around it allowed.
std::optional<std::int64_t> ParseWholeNumber(std::string_view text);

// Writes value / 10^scale with "," and at least minFraction fraction digits (trailing zeros beyond
// that are dropped): FormatDecimal(1500, 3, 0) is "1,5", FormatDecimal(250, 2, 2) is "2,50".
std::string FormatDecimal(std::int64_t value, int scale, int minFraction);

inline std::string FormatMoney(std::int64_t kopecks) { return FormatDecimal(kopecks, 2, 2); }

} // namespace talven::emulator
