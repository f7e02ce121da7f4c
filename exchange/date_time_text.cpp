// Dates and times of day as regional texts: reading a date for "R", writing the clock's time.
#include "exchange/conversions.h"

#include "base/calendar.h"
#include "base/local_time.h"
#include "base/text.h"

#include <ctime>
#include <optional>

namespace talven {

namespace {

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
        if (text_.size() - position_ < symbol.size() ||
            !EqualsIgnoringAsciiCase(text_.substr(position_, symbol.size()), symbol))
            return false;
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

// A year written with one or two digits falls within the fifty years either side of today.
int FullYear(int written, std::size_t digits)
{
    if (digits > 2)
        return written;
    const int centuryBase = CurrentYear() - 50;
    const int year = written + centuryBase / 100 * 100;
    return year < centuryBase ? year + 100 : year;
}

// The day, when it is one of the years the regional date reading knows.
std::optional<std::chrono::year_month_day> ReadableDate(int year, int month, int day)
{
    if (year < 1 || year > 9999 || !IsCalendarDate(year, month, day))
        return std::nullopt;
    return std::chrono::year_month_day{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                       std::chrono::day(static_cast<unsigned>(day))};
}

struct DatePieces {
    int first = 0;
    int second = 0;
    std::size_t firstLength = 0;
    std::size_t secondLength = 0;
};

// The third number of a date and the whole date it makes in the regional order.
std::optional<std::chrono::year_month_day> ScanFullDate(Scanner& scanner, const DatePieces& pieces, DateOrder order)
{
    int third = 0;
    std::size_t thirdLength = 0;
    if (!scanner.Number(third, thirdLength))
        return std::nullopt;
    switch (order) {
    case DateOrder::MonthDayYear: return ReadableDate(FullYear(third, thirdLength), pieces.first, pieces.second);
    case DateOrder::DayMonthYear: return ReadableDate(FullYear(third, thirdLength), pieces.second, pieces.first);
    case DateOrder::YearMonthDay: break;
    }
    return ReadableDate(FullYear(pieces.first, pieces.firstLength), pieces.second, third);
}

// Day and month of the current year, in the regional order (a year-first order reads month first).
std::optional<std::chrono::year_month_day> DayOfThisYear(const DatePieces& pieces, DateOrder order)
{
    if (order == DateOrder::DayMonthYear)
        return ReadableDate(CurrentYear(), pieces.second, pieces.first);
    return ReadableDate(CurrentYear(), pieces.first, pieces.second);
}

std::optional<std::chrono::year_month_day> ScanDate(Scanner& scanner, const RegionalSettings& regional)
{
    const char separator = regional.dateSeparator;
    DatePieces pieces;
    if (!scanner.Number(pieces.first, pieces.firstLength) || !scanner.Char(separator) ||
        !scanner.Number(pieces.second, pieces.secondLength))
        return std::nullopt;
    const DateOrder order = OrderOf(regional.shortDateFormat);
    std::optional<std::chrono::year_month_day> date;
    if (scanner.Char(separator)) {
        date = ScanFullDate(scanner, pieces, order);
        if (!date)
            return std::nullopt;
    } else {
        date = DayOfThisYear(pieces, order);
    }
    scanner.Char(separator);
    scanner.SkipBlanks();
    return date;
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

} // namespace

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

std::optional<std::chrono::year_month_day> TryStrToDate(const std::string& text, const RegionalSettings& regional)
{
    Scanner scanner(text);
    const auto date = ScanDate(scanner, regional);
    return scanner.AtEnd() ? date : std::nullopt;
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
