#include "exchange/conversions.h"

#include "tests/exchange/exchange_test_support.h"

#include <cmath>
#include <ctime>
#include <limits>
#include <optional>

namespace talven {
namespace {

using testing::ErrorOf;

const RegionalSettings Russian = RegionalSettings::Russian();
const RegionalSettings UnitedStates = RegionalSettings::UnitedStates();

struct IntCase {
    const char* text;
    std::optional<std::int32_t> value;
};

class WholeNumbers : public ::testing::TestWithParam<IntCase> {};

TEST_P(WholeNumbers, Convert)
{
    EXPECT_EQ(TryStrToInt(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WholeNumbers,
    ::testing::Values(
        IntCase{"0", 0}, IntCase{"0012", 12}, IntCase{"   42", 42}, IntCase{"-17", -17}, IntCase{"+5", 5},
        IntCase{"2147483647", 2147483647}, IntCase{"-2147483648", std::numeric_limits<std::int32_t>::min()},
        IntCase{"2147483648", std::nullopt}, IntCase{"-2147483649", std::nullopt},
        IntCase{"99999999999999999999", std::nullopt},
        IntCase{"$10", 16}, IntCase{"x1f", 31}, IntCase{"X1F", 31}, IntCase{"0x10", 16}, IntCase{"0XaB", 171},
        IntCase{" -$10", -16}, IntCase{"+0x7FFFFFFF", 2147483647},
        // Hexadecimal spells all 32 bits; a minus sign negates modulo 2^32.
        IntCase{"$FFFFFFFF", -1}, IntCase{"$80000000", std::numeric_limits<std::int32_t>::min()},
        IntCase{"-$80000000", std::numeric_limits<std::int32_t>::min()}, IntCase{"-$FFFFFFFF", 1},
        IntCase{"$00000000FF", 255}, IntCase{"$100000000", std::nullopt},
        IntCase{"", std::nullopt}, IntCase{"   ", std::nullopt}, IntCase{"-", std::nullopt},
        IntCase{"$", std::nullopt}, IntCase{"0x", std::nullopt}, IntCase{"12 ", std::nullopt},
        IntCase{"1 2", std::nullopt}, IntCase{"- 5", std::nullopt}, IntCase{"--5", std::nullopt},
        IntCase{"12a", std::nullopt}, IntCase{"$1G", std::nullopt}, IntCase{"\t5", std::nullopt},
        IntCase{"00x1", std::nullopt}, IntCase{"1,5", std::nullopt}, IntCase{"$-1", std::nullopt}));

TEST(WholeNumberErrors, NameTheText)
{
    EXPECT_EQ(StrToInt(" 7"), 7);
    EXPECT_EQ(ErrorOf([] { StrToInt("abc"); }), "'abc' is not a valid integer value");
    EXPECT_EQ(ErrorOf([] { StrToInt(""); }), "'' is not a valid integer value");
}

struct FloatCase {
    const char* text;
    const RegionalSettings* regional;
    std::optional<double> value;
};

class DecimalNumbers : public ::testing::TestWithParam<FloatCase> {};

TEST_P(DecimalNumbers, Convert)
{
    EXPECT_EQ(TryStrToFloat(GetParam().text, *GetParam().regional), GetParam().value) << '"' << GetParam().text << '"';
}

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
        FloatCase{"2,5", &UnitedStates, std::nullopt}, FloatCase{"1,000.5", &UnitedStates, std::nullopt}));

TEST(DecimalNumberErrors, NameTheText)
{
    EXPECT_EQ(ErrorOf([] { StrToFloat("2.5", Russian); }), "'2.5' is not a valid floating point value");
    EXPECT_EQ(ErrorOf([] { StrToFloat("2,5", UnitedStates); }), "'2,5' is not a valid floating point value");
}

struct GeneralCase {
    double value;
    const RegionalSettings* regional;
    const char* text;
};

class GeneralForm : public ::testing::TestWithParam<GeneralCase> {};

TEST_P(GeneralForm, Writes)
{
    EXPECT_EQ(FloatToStrGeneral(GetParam().value, *GetParam().regional), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, GeneralForm,
    ::testing::Values(
        GeneralCase{250, &Russian, "250"}, GeneralCase{2.5 * 100, &Russian, "250"},
        GeneralCase{12.345 * 100, &Russian, "1234,5"}, GeneralCase{1234.5, &UnitedStates, "1234.5"},
        GeneralCase{0, &Russian, "0"}, GeneralCase{-2.5, &Russian, "-2,5"},
        GeneralCase{1.0 / 3, &Russian, "0,333333333333333"}, GeneralCase{2.0 / 3, &Russian, "0,666666666666667"},
        GeneralCase{0.1 + 0.2, &Russian, "0,3"},
        GeneralCase{999999999999999, &Russian, "999999999999999"},
        GeneralCase{1e15, &Russian, "1E15"}, GeneralCase{999999999999999.9, &Russian, "1E15"},
        GeneralCase{-1e20, &Russian, "-1E20"}, GeneralCase{123456789012345678.0, &Russian, "1,23456789012346E17"},
        GeneralCase{1e100, &UnitedStates, "1E100"},
        GeneralCase{0.00001, &Russian, "0,00001"}, GeneralCase{0.0001234, &Russian, "0,0001234"},
        GeneralCase{0.0000099, &Russian, "9,9E-6"}, GeneralCase{1.5e-6, &Russian, "1,5E-6"},
        GeneralCase{-1.5e-6, &UnitedStates, "-1.5E-6"},
        GeneralCase{std::numeric_limits<double>::denorm_min(), &Russian, "4,94065645841247E-324"},
        GeneralCase{std::numeric_limits<double>::infinity(), &Russian, "INF"}));

bool IsLeap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int ThisYear()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

struct DateCase {
    const char* text;
    const RegionalSettings* regional;
    bool isDate;
};

class DateTexts : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateTexts, Read)
{
    EXPECT_EQ(IsDateTimeText(GetParam().text, *GetParam().regional), GetParam().isDate) << '"' << GetParam().text << '"';
}

const RegionalSettings IsoDates = [] {
    RegionalSettings s;
    s.shortDateFormat = "yyyy-MM-dd";
    s.dateSeparator = '-';
    return s;
}();

INSTANTIATE_TEST_SUITE_P(
    Texts, DateTexts,
    ::testing::Values(
        DateCase{"01.03.2024", &Russian, true}, DateCase{"31.03.2024", &Russian, true},
        DateCase{"1.3.24", &Russian, true}, DateCase{" 01.03.2024 ", &Russian, true},
        DateCase{"29.02.2024", &Russian, true}, DateCase{"29.02.2023", &Russian, false},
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
        DateCase{"2024-03-31", &IsoDates, true}, DateCase{"2024-31-03", &IsoDates, false}));

TEST(DateTexts, DayAndMonthAloneMeanThisYear)
{
    EXPECT_EQ(IsDateTimeText("29.02", Russian), IsLeap(ThisYear()));
    EXPECT_EQ(IsDateTimeText("2/29", UnitedStates), IsLeap(ThisYear()));
}

TEST(LongTime, FollowsRegionalClock)
{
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
    EXPECT_EQ(FormatLongTime(0, 5, 7, UnitedStates), "12:05:07 AM");
    EXPECT_EQ(FormatLongTime(12, 0, 0, UnitedStates), "12:00:00 PM");
    EXPECT_EQ(FormatLongTime(13, 0, 9, UnitedStates), "1:00:09 PM");
    EXPECT_EQ(FormatLongTime(9, 5, 7, designatorFirst), "上午 9:05:07");
    EXPECT_EQ(FormatLongTime(21, 5, 7, twelveHourPadded), "09.05.07 PM");
}

} // namespace
} // namespace talven
