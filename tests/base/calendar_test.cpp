/*
 * Checks IsCalendarDate against a table of real and impossible dates, running one named test for
 * each row.
 */
#include "base/calendar.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace talven {
namespace {

// The parts are plain ints so that impossible values, such as month 0 or day -1, can be passed in;
// exists is the expected answer.
struct DayCase {
    const char* name;
    int year;
    int month;
    int day;
    bool exists;
};

// Tests are listed by the case's name, not its bytes.
void PrintTo(const DayCase& c, std::ostream* out) { *out << c.name; }

class CalendarDates : public ::testing::TestWithParam<DayCase> {};

TEST_P(CalendarDates, ExistOnlyInTheGregorianCalendar)
{
    const DayCase& c = GetParam();
    EXPECT_EQ(IsCalendarDate(c.year, c.month, c.day), c.exists) << c.day << "." << c.month << "." << c.year;
}

// 2000 is divisible by 400 and keeps its leap day; 1900 and 2100 are divisible by 100 but not by
// 400 and have none. The names become part of the test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Days, CalendarDates,
    ::testing::Values(DayCase{"LeapDayOf2000", 2000, 2, 29, true}, DayCase{"NoLeapDayIn1900", 1900, 2, 29, false},
                      DayCase{"LeapDayOf2024", 2024, 2, 29, true}, DayCase{"NoLeapDayIn2023", 2023, 2, 29, false},
                      DayCase{"NoLeapDayIn2100", 2100, 2, 29, false}, DayCase{"ThirtiethOfFebruary", 2024, 2, 30, false},
                      DayCase{"ThirtyFirstOfApril", 2024, 4, 31, false}, DayCase{"NewYearsEve", 2024, 12, 31, true},
                      DayCase{"MonthZero", 2024, 0, 1, false}, DayCase{"MonthThirteen", 2024, 13, 1, false},
                      DayCase{"DayZero", 2024, 1, 0, false}, DayCase{"DayBeyondAnyMonth", 2024, 1, 300, false},
                      DayCase{"NegativeDay", 2024, 1, -1, false}, DayCase{"YearBeyondTheCalendar", 100000, 1, 1, false}),
    [](const ::testing::TestParamInfo<DayCase>& test) { return std::string(test.param.name); });

} // namespace
} // namespace talven
