#include "shell/regional_settings_win32.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>

namespace talven {
namespace {

// What Windows' own locale data say for a few locales, and what the core must be handed for them.
struct PatternCase {
    const char* name;
    LocalePatterns patterns;
    char decimalSeparator;
    const char* shortDateFormat;
    char dateSeparator;
    char timeSeparator;
    bool twentyFourHour;
    bool hourLeadingZero;
    bool designatorFirst;
};

void PrintTo(const PatternCase& c, std::ostream* out) { *out << c.name; }

class RegionalSettingsOfPatterns : public ::testing::TestWithParam<PatternCase> {};

TEST_P(RegionalSettingsOfPatterns, GiveTheCoresValue)
{
    const PatternCase& c = GetParam();
    const RegionalSettings settings = RegionalSettingsFromPatterns(c.patterns);
    EXPECT_EQ(settings.decimalSeparator, c.decimalSeparator);
    EXPECT_EQ(settings.shortDateFormat, c.shortDateFormat);
    EXPECT_EQ(settings.dateSeparator, c.dateSeparator);
    EXPECT_EQ(settings.timeSeparator, c.timeSeparator);
    EXPECT_EQ(settings.twentyFourHour, c.twentyFourHour);
    EXPECT_EQ(settings.hourLeadingZero, c.hourLeadingZero);
    EXPECT_EQ(settings.designatorFirst, c.designatorFirst);
    EXPECT_EQ(settings.amDesignator, std::string(c.patterns.am.begin(), c.patterns.am.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Locales, RegionalSettingsOfPatterns,
    ::testing::Values(
        PatternCase{"Russian", {L",", L"dd.MM.yyyy", L"H:mm:ss", L"", L""}, ',', "dd.MM.yyyy", '.', ':', true, false, false},
        PatternCase{"UnitedStates", {L".", L"M/d/yyyy", L"h:mm:ss tt", L"AM", L"PM"}, '.', "M/d/yyyy", '/', ':', false,
                    false, false},
        PatternCase{"German", {L",", L"dd.MM.yyyy", L"HH:mm:ss", L"", L""}, ',', "dd.MM.yyyy", '.', ':', true, true, false},
        PatternCase{"Korean", {L".", L"yyyy-MM-dd", L"tt h:mm:ss", L"AM", L"PM"}, '.', "yyyy-MM-dd", '-', ':', false,
                    false, true},
        PatternCase{"QuotedLiteral", {L",", L"dd.MM.yy' г.'", L"HH'ч'mm:ss", L"", L""}, ',', "dd.MM.yy", '.', ':', true,
                    true, false},
        PatternCase{"WideDecimalSeparatorFallsBack", {L"٫", L"d/M/yyyy", L"HH:mm:ss", L"", L""}, '.', "d/M/yyyy", '/',
                    ':', true, true, false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(RegionalSettingsOfLocale, ReadFromTheSystemsLocaleData)
{
    const RegionalSettings settings = RegionalSettingsFromLocale("en-US");
    EXPECT_EQ(settings.decimalSeparator, '.');
    EXPECT_EQ(settings.shortDateFormat, "M/d/yyyy");
    EXPECT_FALSE(settings.twentyFourHour);
    EXPECT_EQ(settings.amDesignator, "AM");
    EXPECT_EQ(settings.pmDesignator, "PM");
}

TEST(RegionalSettingsOfLocale, EmptyNameIsTheUsersDefaultLocale)
{
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    ASSERT_GT(GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH), 0);
    const std::wstring wide(name);
    const RegionalSettings byName = RegionalSettingsFromLocale(std::string(wide.begin(), wide.end()));
    const RegionalSettings user = RegionalSettingsFromLocale("");
    EXPECT_EQ(user.decimalSeparator, byName.decimalSeparator);
    EXPECT_EQ(user.shortDateFormat, byName.shortDateFormat);
    EXPECT_EQ(user.twentyFourHour, byName.twentyFourHour);
    EXPECT_EQ(user.amDesignator, byName.amDesignator);
}

} // namespace
} // namespace talven
