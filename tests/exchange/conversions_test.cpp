/*
 * Checks the reading of whole numbers, decimal numbers and dates from text, and the writing of
 * numbers and clock times, mostly under Russian and United States conventions. The cases sit in
 * tables whose rows pair an input with its expected result, and a TEST_P body runs once per row;
 * nullopt or false marks a text that has to be refused. Rows that depend on conventions point at
 * one of the three settings constants, which also gives the case its name. The throwing StrToInt
 * and StrToFloat are checked separately for their messages.
 */
#include "exchange/conversions.h"

#include "tests/exchange/exchange_test_support.h"
#include "tests/support/case_name.h"

#include <cmath>
#include <ctime>
#include <limits>
#include <optional>

namespace talven {
namespace {

using testing::CaseName;
using testing::ErrorOf;

const RegionalSettings Russian = RegionalSettings::Russian();
const RegionalSettings UnitedStates = RegionalSettings::UnitedStates();
// Sets a year-first date format and leaves the other settings at their defaults.
const RegionalSettings IsoDates = [] {
    RegionalSettings s;
    s.shortDateFormat = "yyyy-MM-dd";
    s.dateSeparator = '-';
    return s;
}();

// Compares addresses, not contents: a pointer to settings other than the first two, even to an
// equal copy of them, is reported as IsoDates. A new settings constant used in a table needs its
// own branch here.
std::string RegionalName(const RegionalSettings* regional)
{
    return regional == &Russian ? "Russian" : regional == &UnitedStates ? "UnitedStates" : "IsoDates";
}

// A case of a text read under regional settings: named and shown by both.
template <typename Case>
std::string TextCaseName(const ::testing::TestParamInfo<Case>& c)
{
    // The settings belong in the name because a text can occur under two of them, such as "2,5" in
    // the decimal table and "01.03.2024" in the date table, and GoogleTest does not accept
    // duplicate names within a suite.
    return RegionalName(c.param.regional) + "_" + CaseName(c.param.text);
}

template <typename Case>
void PrintTextCase(const Case& c, std::ostream* out)
{
    *out << '"' << c.text << "\" under " << RegionalName(c.regional);
}

struct IntCase {
    const char* text;
    std::optional<std::int32_t> value;
};

// GoogleTest finds this overload through the argument's namespace and uses it in failure messages;
// without it the struct would be shown as raw bytes.
void PrintTo(const IntCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class WholeNumbers : public ::testing::TestWithParam<IntCase> {};

TEST_P(WholeNumbers, Convert)
{
    EXPECT_EQ(TryStrToInt(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// Leading spaces and one sign are accepted, while a trailing space, a leading tab or a space after
// the sign is not. The hexadecimal prefix follows the sign, so " -$10" is -16. The range is
// checked with the sign applied: "-$80000000" is exactly the minimum, "$80000000" is one above the
// maximum, and "$FFFFFFFF" is refused rather than wrapped to -1. The value decides, not the digit
// count: "$00000000FF" is 255. "00x1" fails because just a single zero may stand before the x.
INSTANTIATE_TEST_SUITE_P(
    Texts, WholeNumbers,
    ::testing::Values(
        IntCase{"0", 0}, IntCase{"0012", 12}, IntCase{"   42", 42}, IntCase{"-17", -17}, IntCase{"+5", 5},
        IntCase{"2147483647", 2147483647}, IntCase{"-2147483648", std::numeric_limits<std::int32_t>::min()},
        IntCase{"2147483648", std::nullopt}, IntCase{"-2147483649", std::nullopt},
        IntCase{"99999999999999999999", std::nullopt},
        IntCase{"$10", 16}, IntCase{"x1f", 31}, IntCase{"X1F", 31}, IntCase{"0x10", 16}, IntCase{"0XaB", 171},
        IntCase{" -$10", -16}, IntCase{"+0x7FFFFFFF", 2147483647},
        // Hexadecimal obeys the signed 32-bit range as decimal does.
        IntCase{"$7FFFFFFF", 2147483647}, IntCase{"-$80000000", std::numeric_limits<std::int32_t>::min()},
        IntCase{"$80000000", std::nullopt}, IntCase{"$FFFFFFFF", std::nullopt}, IntCase{"-$FFFFFFFF", std::nullopt},
        IntCase{"-0x80000001", std::nullopt},
        IntCase{"$00000000FF", 255}, IntCase{"$100000000", std::nullopt},
        IntCase{"", std::nullopt}, IntCase{"   ", std::nullopt}, IntCase{"-", std::nullopt},
        IntCase{"$", std::nullopt}, IntCase{"0x", std::nullopt}, IntCase{"12 ", std::nullopt},
        IntCase{"1 2", std::nullopt}, IntCase{"- 5", std::nullopt}, IntCase{"--5", std::nullopt},
        IntCase{"12a", std::nullopt}, IntCase{"$1G", std::nullopt}, IntCase{"\t5", std::nullopt},
        IntCase{"00x1", std::nullopt}, IntCase{"1,5", std::nullopt}, IntCase{"$-1", std::nullopt}),
    [](const ::testing::TestParamInfo<IntCase>& c) { return CaseName(c.param.text); });

TEST(WholeNumberErrors, NameTheText)
{
    EXPECT_EQ(StrToInt(" 7"), 7);
    EXPECT_EQ(ErrorOf([] { StrToInt("abc"); }), "'abc' is not a valid integer value");
    EXPECT_EQ(ErrorOf([] { StrToInt(""); }), "'' is not a valid integer value");
    EXPECT_EQ(ErrorOf([] { StrToInt("$FFFFFFFF"); }), "'$FFFFFFFF' is not a valid integer value");
}

struct FloatCase {
    const char* text;
    const RegionalSettings* regional;
    std::optional<double> value;
};

void PrintTo(const FloatCase& c, std::ostream* out) { PrintTextCase(c, out); }

class DecimalNumbers : public ::testing::TestWithParam<FloatCase> {};

TEST_P(DecimalNumbers, Convert)
{
    // The doubles are compared exactly, without tolerance, so "1,5e-3" has to give the very value
    // of the literal 0.0015.
    EXPECT_EQ(TryStrToFloat(GetParam().text, *GetParam().regional), GetParam().value) << '"' << GetParam().text << '"';
}

// Unlike whole numbers, these may have trailing spaces. The decimal separator has to be the one of
// the settings, and grouping is refused, as in "1.000,5". Digits may be missing on one side of the
// separator (",5" and "5,") but not on both. The range ends differ: "1E-400" underflows to 0,
// while "1E400" overflows and is refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecimalNumbers,
    ::testing::Values(
        FloatCase{"2,5", &Russian, 2.5}, FloatCase{"  2,5  ", &Russian, 2.5}, FloatCase{"-2,5", &Russian, -2.5},
        FloatCase{"+1", &Russian, 1.0}, FloatCase{"1E3", &Russian, 1000.0}, FloatCase{"1,5e-3", &Russian, 0.0015},
        FloatCase{"2,5E+2", &Russian, 250.0}, FloatCase{",5", &Russian, 0.5}, FloatCase{"5,", &Russian, 5.0},
        FloatCase{"0012,345", &Russian, 12.345}, FloatCase{"0,000123", &Russian, 0.000123},
        FloatCase{"1E-400", &Russian, 0.0}, FloatCase{"1E400", &Russian, std::nullopt},
        FloatCase{"2.5", &Russian, std::nullopt}, FloatCase{"1 000", &Russian, std::nullopt},
        FloatCase{"1.000,5", &Russian, std::nullopt}, FloatCase{"", &Russian, std::nullopt},
        FloatCase{"  ", &Russian, std::nullopt}, FloatCase{",", &Russian, std::nullopt},
        FloatCase{"E5", &Russian, std::nullopt}, FloatCase{"1E", &Russian, std::nullopt},
        FloatCase{"1E+", &Russian, std::nullopt}, FloatCase{"inf", &Russian, std::nullopt},
        FloatCase{"nan", &Russian, std::nullopt}, FloatCase{"$10", &Russian, std::nullopt},
        FloatCase{"--1", &Russian, std::nullopt}, FloatCase{"1,5,", &Russian, std::nullopt},
        FloatCase{"2.5", &UnitedStates, 2.5}, FloatCase{"1.5E3", &UnitedStates, 1500.0},
        FloatCase{"2,5", &UnitedStates, std::nullopt}, FloatCase{"1,000.5", &UnitedStates, std::nullopt}),
    TextCaseName<FloatCase>);

TEST(DecimalNumberErrors, NameTheText)
{
    EXPECT_EQ(ErrorOf([] { StrToFloat("2.5", Russian); }), "'2.5' is not a valid floating point value");
    EXPECT_EQ(ErrorOf([] { StrToFloat("2,5", UnitedStates); }), "'2,5' is not a valid floating point value");
}

struct GeneralCase {
    const char* name;
    double value;
    const RegionalSettings* regional;
    const char* text;
};

void PrintTo(const GeneralCase& c, std::ostream* out)
{
    *out << c.name << " (\"" << c.text << "\" under " << RegionalName(c.regional) << ')';
}

class GeneralForm : public ::testing::TestWithParam<GeneralCase> {};

TEST_P(GeneralForm, Writes)
{
    EXPECT_EQ(FloatToStrGeneral(GetParam().value, *GetParam().regional), GetParam().text);
}

// Values are rounded to 15 significant digits and trailing zeros are dropped, so 0.1 + 0.2, stored
// slightly above 0.3, is written "0,3". Fixed notation covers magnitudes from 0.00001 to below
// 1E15, and smaller or larger ones get an exponent without a plus sign or padding. The choice is
// made on the rounded value: 999999999999999.9 becomes 1E15 at 15 digits and is written that way.
INSTANTIATE_TEST_SUITE_P(
    Values, GeneralForm,
    ::testing::Values(
        GeneralCase{"Whole", 250, &Russian, "250"}, GeneralCase{"ProductThatIsWhole", 2.5 * 100, &Russian, "250"},
        GeneralCase{"ProductRoundedTo15Digits", 12.345 * 100, &Russian, "1234,5"}, GeneralCase{"UnitedStatesSeparator", 1234.5, &UnitedStates, "1234.5"},
        GeneralCase{"Zero", 0, &Russian, "0"}, GeneralCase{"Negative", -2.5, &Russian, "-2,5"},
        GeneralCase{"OneThird", 1.0 / 3, &Russian, "0,333333333333333"}, GeneralCase{"TwoThirdsRoundedUp", 2.0 / 3, &Russian, "0,666666666666667"},
        GeneralCase{"SumRoundedTo15Digits", 0.1 + 0.2, &Russian, "0,3"},
        GeneralCase{"Largest15Digits", 999999999999999, &Russian, "999999999999999"},
        GeneralCase{"TenToThe15IsScientific", 1e15, &Russian, "1E15"}, GeneralCase{"RoundedUpToTenToThe15", 999999999999999.9, &Russian, "1E15"},
        GeneralCase{"NegativeScientific", -1e20, &Russian, "-1E20"}, GeneralCase{"ScientificWith15Digits", 123456789012345678.0, &Russian, "1,23456789012346E17"},
        GeneralCase{"TenToThe100", 1e100, &UnitedStates, "1E100"},
        GeneralCase{"SmallestFixed", 0.00001, &Russian, "0,00001"}, GeneralCase{"SmallFixed", 0.0001234, &Russian, "0,0001234"},
        GeneralCase{"BelowFixedIsScientific", 0.0000099, &Russian, "9,9E-6"}, GeneralCase{"NegativeExponent", 1.5e-6, &Russian, "1,5E-6"},
        GeneralCase{"NegativeNumberNegativeExponent", -1.5e-6, &UnitedStates, "-1.5E-6"},
        GeneralCase{"SmallestSubnormal", std::numeric_limits<double>::denorm_min(), &Russian, "4,94065645841247E-324"},
        GeneralCase{"Infinity", std::numeric_limits<double>::infinity(), &Russian, "INF"}),
    [](const ::testing::TestParamInfo<GeneralCase>& c) { return std::string(c.param.name); });

bool IsLeap(int year)
{
    // 1900 fails the first part and is not divisible by 400; 2000 passes through the second.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int ThisYear()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900, so 2024 is held as 124.
    return local.tm_year + 1900;
}

struct DateCase {
    const char* text;
    const RegionalSettings* regional;
    bool isDate;
};

void PrintTo(const DateCase& c, std::ostream* out) { PrintTextCase(c, out); }

class DateTexts : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateTexts, Read)
{
    EXPECT_EQ(IsDateTimeText(GetParam().text, *GetParam().regional), GetParam().isDate) << '"' << GetParam().text << '"';
}

// The settings fix the order of the parts: "31/3/2024" fails under UnitedStates because 31 is
// taken as the month. Years may be short ("1.3.24"), but 10000 is too large. A time may follow the
// date or stand alone, with hours up to 23; with AM or PM the hour has to lie in 1 to 12, so "0:30
// PM" and "13:30 PM" fail. The designator may also come first, as in "PM 1:30". A yearless 29
// February has no row, since its result changes with the current year.
INSTANTIATE_TEST_SUITE_P(
    Texts, DateTexts,
    ::testing::Values(
        DateCase{"01.03.2024", &Russian, true}, DateCase{"31.03.2024", &Russian, true},
        DateCase{"1.3.24", &Russian, true}, DateCase{" 01.03.2024 ", &Russian, true},
        DateCase{"29.02.2024", &Russian, true}, DateCase{"29.02.2023", &Russian, false},
        DateCase{"29.02.2000", &Russian, true}, DateCase{"29.02.1900", &Russian, false},
        DateCase{"29.02.24", &Russian, true}, DateCase{"31.04.2024", &Russian, false},
        DateCase{"00.01.2024", &Russian, false}, DateCase{"01.13.2024", &Russian, false},
        DateCase{"01.03.0", &Russian, true}, DateCase{"01.03.10000", &Russian, false},
        DateCase{"31.12", &Russian, true}, DateCase{"32.12", &Russian, false},
        DateCase{"01.03.2024 12:30", &Russian, true}, DateCase{"01.03.2024 23:59:59", &Russian, true},
        DateCase{"01.03.2024 24:00", &Russian, false}, DateCase{"01.03.2024 12:30 tail", &Russian, false},
        DateCase{"12:30", &Russian, true}, DateCase{"12:30:15", &Russian, true}, DateCase{"0:00:00,5", &Russian, true},
        DateCase{"12:60", &Russian, false}, DateCase{"12:30:60", &Russian, false}, DateCase{"12:", &Russian, false},
        DateCase{"01/03/2024", &Russian, false}, DateCase{"abc", &Russian, false}, DateCase{"", &Russian, false},
        DateCase{"01.03.2024x", &Russian, false}, DateCase{"01-03-2024", &Russian, false},
        DateCase{"3/31/2024", &UnitedStates, true}, DateCase{"31/3/2024", &UnitedStates, false},
        DateCase{"2/29/2023", &UnitedStates, false}, DateCase{"3/31/2024 1:30 PM", &UnitedStates, true},
        DateCase{"12:30 am", &UnitedStates, true}, DateCase{"PM 1:30", &UnitedStates, true},
        DateCase{"0:30 PM", &UnitedStates, false}, DateCase{"13:30 PM", &UnitedStates, false},
        DateCase{"01.03.2024", &UnitedStates, false},
        DateCase{"2024-03-31", &IsoDates, true}, DateCase{"2024-31-03", &IsoDates, false}),
    TextCaseName<DateCase>);

TEST(DateTexts, DayAndMonthAloneMeanThisYear)
{
    // The expectation is worked out at run time: the text is a date in 2024 but not in 2025.
    EXPECT_EQ(IsDateTimeText("29.02", Russian), IsLeap(ThisYear()));
    EXPECT_EQ(IsDateTimeText("2/29", UnitedStates), IsLeap(ThisYear()));
}

TEST(LongTime, FollowsRegionalClock)
{
    // The variants start from a preset and change just the named fields, so a differing result can
    // be traced to those.
    RegionalSettings noLeadingZero = Russian;
    noLeadingZero.hourLeadingZero = false;
    RegionalSettings designatorFirst = UnitedStates;
    designatorFirst.designatorFirst = true;
    designatorFirst.amDesignator = "上午";
    RegionalSettings twelveHourPadded = UnitedStates;
    twelveHourPadded.hourLeadingZero = true;
    twelveHourPadded.timeSeparator = '.';

    EXPECT_EQ(FormatLongTime(9, 5, 7, Russian), "09:05:07");
    EXPECT_EQ(FormatLongTime(23, 59, 59, Russian), "23:59:59");
    EXPECT_EQ(FormatLongTime(9, 5, 7, noLeadingZero), "9:05:07");
    // On the 12-hour clock hour 0 is written as 12 AM, noon stays 12 with PM, and 13 becomes 1.
    // Minutes and seconds keep two digits even where the hour has no leading zero.
    EXPECT_EQ(FormatLongTime(0, 5, 7, UnitedStates), "12:05:07 AM");
    EXPECT_EQ(FormatLongTime(12, 0, 0, UnitedStates), "12:00:00 PM");
    EXPECT_EQ(FormatLongTime(13, 0, 9, UnitedStates), "1:00:09 PM");
    EXPECT_EQ(FormatLongTime(9, 5, 7, designatorFirst), "上午 9:05:07");
    // Hour 21 becomes 9 before it is padded to "09", and the changed separator appears in both
    // places.
    EXPECT_EQ(FormatLongTime(21, 5, 7, twelveHourPadded), "09.05.07 PM");
}

} // namespace
} // namespace talven
