#include "exchange/conversions.h"

#include "base/error.h"
#include "base/local_time.h"

#include <array>
#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>

namespace talven {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int HexDigit(char c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Reads the pieces of a date or time text as the regional date reading does: blanks may stand
// before every number, separator and designator.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    bool AtEnd() const { return position_ == text_.size(); }

    void SkipBlanks()
    {
        while (position_ < text_.size() && text_[position_] == ' ')
            ++position_;
    }

    bool Char(char c)
    {
        SkipBlanks();
        if (position_ < text_.size() && text_[position_] == c) {
            ++position_;
            return true;
        }
        return false;
    }

    // Digits as a number (capped, since anything that large is out of range anyway) and their count.
    bool Number(int& value, std::size_t& length)
    {
        SkipBlanks();
        const std::size_t start = position_;
        value = 0;
        while (position_ < text_.size() && IsDigit(text_[position_])) {
            if (value < 100000)
                value = value * 10 + (text_[position_] - '0');
            ++position_;
        }
        length = position_ - start;
        return length > 0;
    }

    // A designator, in any letter case.
    bool Word(std::string_view symbol)
    {
        if (symbol.empty())
            return false;
        SkipBlanks();
        if (text_.size() - position_ < symbol.size())
            return false;
        for (std::size_t i = 0; i < symbol.size(); ++i) {
            if (AsciiLower(text_[position_ + i]) != AsciiLower(symbol[i]))
                return false;
        }
        position_ += symbol.size();
        return true;
    }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

enum class DateOrder { MonthDayYear, DayMonthYear, YearMonthDay };

DateOrder OrderOf(const std::string& format)
{
    for (char c : format) {
        switch (AsciiLower(c)) {
        case 'd': return DateOrder::DayMonthYear;
        case 'm': return DateOrder::MonthDayYear;
        case 'y': return DateOrder::YearMonthDay;
        default: break;
        }
    }
    return DateOrder::MonthDayYear;
}

int CurrentYear()
{
    return LocalTime(std::time(nullptr)).fields.tm_year + 1900;
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool IsValidDate(int year, int month, int day)
{
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    const int last = days[static_cast<std::size_t>(month - 1)] + (month == 2 && IsLeapYear(year) ? 1 : 0);
    return day <= last;
}

bool ScanDate(Scanner& scanner, const RegionalSettings& regional)
{
    const char separator = regional.dateSeparator;
    int first = 0;
    int second = 0;
    std::size_t firstLength = 0;
    std::size_t secondLength = 0;
    if (!scanner.Number(first, firstLength) || !scanner.Char(separator) || !scanner.Number(second, secondLength))
        return false;

    const DateOrder order = OrderOf(regional.shortDateFormat);
    int year = 0;
    int month = 0;
    int day = 0;
    if (scanner.Char(separator)) {
        int third = 0;
        std::size_t thirdLength = 0;
        if (!scanner.Number(third, thirdLength))
            return false;
        std::size_t yearLength = thirdLength;
        switch (order) {
        case DateOrder::MonthDayYear: year = third; month = first; day = second; break;
        case DateOrder::DayMonthYear: year = third; month = second; day = first; break;
        case DateOrder::YearMonthDay: year = first; month = second; day = third; yearLength = firstLength; break;
        }
        if (yearLength <= 2) {
            // Two-digit years fall within the fifty years either side of today.
            const int centuryBase = CurrentYear() - 50;
            year += centuryBase / 100 * 100;
            if (year < centuryBase)
                year += 100;
        }
    } else {
        year = CurrentYear();
        if (order == DateOrder::DayMonthYear) {
            day = first;
            month = second;
        } else {
            month = first;
            day = second;
        }
    }
    scanner.Char(separator);
    scanner.SkipBlanks();
    return IsValidDate(year, month, day);
}

int ScanDesignator(Scanner& scanner, const RegionalSettings& regional)
{
    if (scanner.Word(regional.amDesignator) || scanner.Word("AM"))
        return 0;
    if (scanner.Word(regional.pmDesignator) || scanner.Word("PM"))
        return 12;
    return -1;
}

bool ScanTime(Scanner& scanner, const RegionalSettings& regional)
{
    int baseHour = ScanDesignator(scanner, regional);
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    std::size_t length = 0;
    if (!scanner.Number(hour, length))
        return false;
    if (scanner.Char(regional.timeSeparator)) {
        if (!scanner.Number(minute, length))
            return false;
        if (scanner.Char(regional.timeSeparator)) {
            if (!scanner.Number(second, length))
                return false;
            if (scanner.Char(regional.decimalSeparator) && !scanner.Number(millisecond, length))
                return false;
        }
    }
    if (baseHour < 0)
        baseHour = ScanDesignator(scanner, regional);
    if (baseHour >= 0) {
        if (hour == 0 || hour > 12)
            return false;
        hour = hour % 12 + baseHour;
    }
    scanner.SkipBlanks();
    return hour < 24 && minute < 60 && second < 60 && millisecond < 1000;
}

// Numbers start with optional blanks and an optional sign; true when the sign is a minus.
bool SkipBlanksAndSign(std::string_view text, std::size_t& i)
{
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        return text[i++] == '-';
    return false;
}

} // namespace

std::optional<std::int32_t> TryStrToInt(std::string_view text)
{
    std::size_t i = 0;
    const bool negative = SkipBlanksAndSign(text, i);
    bool hex = false;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i == text.size())
        return std::nullopt;

    if (hex) {
        // Up to 32 bits, read as the two's complement pattern they spell.
        std::uint32_t value = 0;
        for (; i < text.size(); ++i) {
            const int digit = HexDigit(text[i]);
            if (digit < 0 || value > 0x0FFFFFFFu)
                return std::nullopt;
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        if (negative)
            value = 0u - value;
        return static_cast<std::int32_t>(value);
    }

    std::uint32_t value = 0;
    constexpr std::uint32_t limit = 2147483648u;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i]))
            return std::nullopt;
        const auto digit = static_cast<std::uint32_t>(text[i] - '0');
        if (value > (limit - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    if (!negative && value == limit)
        return std::nullopt;
    return static_cast<std::int32_t>(negative ? 0u - value : value);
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
    const bool negative = SkipBlanksAndSign(text, i);
    // The digits as 0.<significant> x 10^exponent.
    std::string significant;
    std::int64_t exponent = 0;
    bool anyDigit = false;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        anyDigit = true;
        if (significant.empty() && text[i] == '0')
            continue;
        significant.push_back(text[i]);
        ++exponent;
    }
    if (i < text.size() && text[i] == regional.decimalSeparator) {
        for (++i; i < text.size() && IsDigit(text[i]); ++i) {
            anyDigit = true;
            if (significant.empty() && text[i] == '0') {
                --exponent;
                continue;
            }
            significant.push_back(text[i]);
        }
    }
    if (!anyDigit)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        if (i == text.size() || !IsDigit(text[i]))
            return std::nullopt;
        std::int64_t written = 0;
        for (; i < text.size() && IsDigit(text[i]); ++i) {
            if (written < 1'000'000'000)
                written = written * 10 + (text[i] - '0');
        }
        exponent += negativeExponent ? -written : written;
    }
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i != text.size())
        return std::nullopt;

    const double zero = negative ? -0.0 : 0.0;
    if (significant.empty() || exponent < -400)
        return zero;
    if (exponent > 400)
        return std::nullopt;
    const std::string plain = (negative ? "-0." : "0.") + significant + "e" + std::to_string(exponent);
    double value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (error == std::errc::result_out_of_range)
        return exponent > 0 ? std::nullopt : std::optional<double>(zero);
    if (error != std::errc() || end != plain.data() + plain.size() || std::isinf(value))
        return std::nullopt;
    return value;
}

double StrToFloat(const std::string& text, const RegionalSettings& regional)
{
    if (const auto value = TryStrToFloat(text, regional))
        return *value;
    throw Error(FormatMessage("'%s' is not a valid floating point value", text));
}

bool IsDateTimeText(const std::string& text, const RegionalSettings& regional)
{
    Scanner dateFirst(text);
    if (ScanDate(dateFirst, regional)) {
        if (dateFirst.AtEnd() || (ScanTime(dateFirst, regional) && dateFirst.AtEnd()))
            return true;
    }
    Scanner timeOnly(text);
    return ScanTime(timeOnly, regional) && timeOnly.AtEnd();
}

std::string FloatToStrGeneral(double value, const RegionalSettings& regional)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    if (value == 0)
        return "0";

    // 15 significant digits, rounded once; the notation is chosen from the rounded value.
    std::array<char, 64> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                       std::chars_format::scientific, 14);
    const std::string_view scientific(buffer.data(), static_cast<std::size_t>(written.ptr - buffer.data()));
    const std::size_t mark = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, mark)) {
        if (IsDigit(c))
            digits.push_back(c);
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    int exponent = 0;
    const std::string_view exponentText = scientific.substr(mark + 1);
    std::from_chars(exponentText.data() + (exponentText.front() == '+' ? 1 : 0),
                    exponentText.data() + exponentText.size(), exponent);

    std::string out = value < 0 ? "-" : "";
    if (exponent >= 15 || exponent < -5) {
        out += digits.front();
        if (digits.size() > 1) {
            out += regional.decimalSeparator;
            out.append(digits, 1);
        }
        out += 'E';
        out += std::to_string(exponent);
    } else if (exponent < 0) {
        out += '0';
        out += regional.decimalSeparator;
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else {
        const auto whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            out += digits;
            out.append(whole - digits.size(), '0');
        } else {
            out.append(digits, 0, whole);
            out += regional.decimalSeparator;
            out.append(digits, whole);
        }
    }
    return out;
}

std::string FormatLongTime(int hour, int minute, int second, const RegionalSettings& regional)
{
    auto twoDigits = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
    int shownHour = hour;
    if (!regional.twentyFourHour) {
        shownHour = hour % 12;
        if (shownHour == 0)
            shownHour = 12;
    }
    std::string time = regional.hourLeadingZero ? twoDigits(shownHour) : std::to_string(shownHour);
    time += regional.timeSeparator;
    time += twoDigits(minute);
    time += regional.timeSeparator;
    time += twoDigits(second);
    if (regional.twentyFourHour)
        return time;
    const std::string& designator = hour < 12 ? regional.amDesignator : regional.pmDesignator;
    if (designator.empty())
        return time;
    return regional.designatorFirst ? designator + " " + time : time + " " + designator;
}

} // namespace talven
