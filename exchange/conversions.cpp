#include "exchange/conversions.h"

#include "base/error.h"
#include "base/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace talven {

namespace {

// Numbers start with optional blanks and an optional sign; true when the sign is a minus.
bool SkipBlanksAndSign(std::string_view text, std::size_t& i)
{
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        return text[i++] == '-';
    return false;
}

// "$", "x", "X", "0x" or "0X" before the digits; true when one stands there, skipping it.
bool SkipHexMark(std::string_view text, std::size_t& i)
{
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        ++i;
        return true;
    }
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        i += 2;
        return true;
    }
    return false;
}

// The magnitude the digits spell, while it stays within 2^31, the largest a signed 32-bit number
// holds (as -2^31). Decimal and hexadecimal digits obey the same range.
std::optional<std::uint32_t> ReadMagnitude(std::string_view digits, std::uint32_t base)
{
    constexpr std::uint32_t limit = 2147483648u;
    std::uint32_t value = 0;
    for (char c : digits) {
        const int digit = base == 16 ? HexDigitValue(c) : (IsDigit(c) ? c - '0' : -1);
        if (digit < 0)
            return std::nullopt;
        const auto d = static_cast<std::uint32_t>(digit);
        if (value > (limit - d) / base)
            return std::nullopt;
        value = value * base + d;
    }
    return value;
}

// A decimal number's text taken apart: its digits without leading zeros, as 0.<significant> x
// 10^exponent.
struct DecimalDigits {
    bool negative = false;
    std::string significant;
    std::int64_t exponent = 0;
};

// The digits before and after the decimal separator; false when there is none at all.
bool ReadMantissa(std::string_view text, std::size_t& i, char separator, DecimalDigits& number)
{
    bool anyDigit = false;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        anyDigit = true;
        if (number.significant.empty() && text[i] == '0')
            continue;
        number.significant.push_back(text[i]);
        ++number.exponent;
    }
    if (i < text.size() && text[i] == separator) {
        for (++i; i < text.size() && IsDigit(text[i]); ++i) {
            anyDigit = true;
            if (number.significant.empty() && text[i] == '0') {
                --number.exponent;
                continue;
            }
            number.significant.push_back(text[i]);
        }
    }
    return anyDigit;
}

// The written exponent after "E" or "e", 0 when there is none; nullopt when the mark has no digits.
// Capped, since anything that large is out of range anyway.
std::optional<std::int64_t> ReadExponent(std::string_view text, std::size_t& i)
{
    if (i == text.size() || (text[i] != 'E' && text[i] != 'e'))
        return 0;
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i == text.size() || !IsDigit(text[i]))
        return std::nullopt;
    std::int64_t written = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        if (written < 1'000'000'000)
            written = written * 10 + (text[i] - '0');
    }
    return negative ? -written : written;
}

bool OnlyBlanksLeft(std::string_view text, std::size_t i)
{
    while (i < text.size() && text[i] == ' ')
        ++i;
    return i == text.size();
}

// The nearest double; nullopt beyond its range, a signed zero below it.
std::optional<double> NearestDouble(const DecimalDigits& number)
{
    const double zero = number.negative ? -0.0 : 0.0;
    if (number.significant.empty() || number.exponent < -400)
        return zero;
    if (number.exponent > 400)
        return std::nullopt;
    const std::string plain =
        (number.negative ? "-0." : "0.") + number.significant + "e" + std::to_string(number.exponent);
    double value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (error == std::errc::result_out_of_range)
        return number.exponent > 0 ? std::nullopt : std::optional<double>(zero);
    if (error != std::errc() || end != plain.data() + plain.size() || std::isinf(value))
        return std::nullopt;
    return value;
}

// A finite nonzero value rounded once to 15 significant digits: the digits without trailing zeros
// and the decimal exponent of the first one.
struct RoundedDigits {
    std::string digits;
    int exponent = 0;
};

RoundedDigits RoundTo15Digits(double value)
{
    std::array<char, 64> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                       std::chars_format::scientific, 14);
    const std::string_view scientific(buffer.data(), static_cast<std::size_t>(written.ptr - buffer.data()));
    const std::size_t mark = scientific.find('e');
    RoundedDigits rounded;
    for (char c : scientific.substr(0, mark)) {
        if (IsDigit(c))
            rounded.digits.push_back(c);
    }
    while (rounded.digits.size() > 1 && rounded.digits.back() == '0')
        rounded.digits.pop_back();
    const std::string_view exponentText = scientific.substr(mark + 1);
    std::from_chars(exponentText.data() + (exponentText.front() == '+' ? 1 : 0),
                    exponentText.data() + exponentText.size(), rounded.exponent);
    return rounded;
}

// The rounded digits in fixed notation, or scientific for magnitudes from 1E15 up and below 1E-5.
std::string WriteGeneral(const RoundedDigits& rounded, char separator)
{
    const std::string& digits = rounded.digits;
    const int exponent = rounded.exponent;
    std::string out;
    if (exponent >= 15 || exponent < -5) {
        out += digits.front();
        if (digits.size() > 1) {
            out += separator;
            out.append(digits, 1);
        }
        out += 'E';
        out += std::to_string(exponent);
    } else if (exponent < 0) {
        out += '0';
        out += separator;
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else {
        const auto whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            out += digits;
            out.append(whole - digits.size(), '0');
        } else {
            out.append(digits, 0, whole);
            out += separator;
            out.append(digits, whole);
        }
    }
    return out;
}

} // namespace

std::optional<std::int32_t> TryStrToInt(std::string_view text)
{
    std::size_t i = 0;
    const bool negative = SkipBlanksAndSign(text, i);
    const bool hex = SkipHexMark(text, i);
    if (i == text.size())
        return std::nullopt;
    const auto magnitude = ReadMagnitude(text.substr(i), hex ? 16 : 10);
    if (!magnitude || (!negative && *magnitude == 2147483648u))
        return std::nullopt;
    return static_cast<std::int32_t>(negative ? 0u - *magnitude : *magnitude);
}

std::int32_t StrToInt(const std::string& text)
{
    if (const auto value = TryStrToInt(text))
        return *value;
    throw Error(FormatMessage("'%s' is not a valid integer value", text));
}

std::optional<double> TryStrToFloat(const std::string& text, const RegionalSettings& regional)
{
    std::size_t i = 0;
    DecimalDigits number;
    number.negative = SkipBlanksAndSign(text, i);
    if (!ReadMantissa(text, i, regional.decimalSeparator, number))
        return std::nullopt;
    const auto written = ReadExponent(text, i);
    if (!written || !OnlyBlanksLeft(text, i))
        return std::nullopt;
    number.exponent += *written;
    return NearestDouble(number);
}

double StrToFloat(const std::string& text, const RegionalSettings& regional)
{
    if (const auto value = TryStrToFloat(text, regional))
        return *value;
    throw Error(FormatMessage("'%s' is not a valid floating point value", text));
}

bool IsPrinterDecimalText(std::string_view text)
{
    text = Trimmed(text);
    if (text.starts_with('-'))
        text.remove_prefix(1);
    const std::size_t separator = text.find_first_of(",.");
    const auto digits = [](std::string_view part) {
        return !part.empty() && std::all_of(part.begin(), part.end(), IsDigit);
    };
    if (separator == std::string_view::npos)
        return digits(text);
    return digits(text.substr(0, separator)) && digits(text.substr(separator + 1));
}

bool IsPrinterWholeNumberText(std::string_view text)
{
    return IsPrinterDecimalText(text) && text.find_first_of(",.") == std::string_view::npos;
}

std::string FloatToStrGeneral(double value, const RegionalSettings& regional)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    if (value == 0)
        return "0";
    // The notation is chosen from the rounded value.
    // Appended, not prepended: GCC 12 sees a false overlap (-Wrestrict) in "-" + text.
    std::string text = value < 0 ? "-" : "";
    text += WriteGeneral(RoundTo15Digits(value), regional.decimalSeparator);
    return text;
}

} // namespace talven
