#include "shell/regional_patterns.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace talven {
namespace {

// Locales as Windows and Qt write their patterns, and what the core must be handed for them.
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
    EXPECT_EQ(settings.amDesignator, c.patterns.am);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, RegionalSettingsOfPatterns,
    ::testing::Values(
        PatternCase{"Russian", {",", "dd.MM.yyyy", "H:mm:ss", "", ""}, ',', "dd.MM.yyyy", '.', ':', true, false, false},
        PatternCase{"UnitedStates", {".", "M/d/yyyy", "h:mm:ss tt", "AM", "PM", 't'}, '.', "M/d/yyyy", '/', ':', false,
                    false, false},
        PatternCase{"German", {",", "dd.MM.yyyy", "HH:mm:ss", "", ""}, ',', "dd.MM.yyyy", '.', ':', true, true, false},
        PatternCase{"Korean", {".", "yyyy-MM-dd", "tt h:mm:ss", "AM", "PM", 't'}, '.', "yyyy-MM-dd", '-', ':', false,
                    false, true},
        PatternCase{"QuotedLiteral", {",", "dd.MM.yy' г.'", "HH'ч'mm:ss", "", ""}, ',', "dd.MM.yy", '.', ':', true,
                    true, false},
        PatternCase{"QtDesignatorFirst", {".", "yy. M. d.", "AP h:mm:ss", "오전", "오후", 'a'}, '.', "yy.M.d", '.', ':', false,
                    false, true},
        PatternCase{"QtTimeZoneIsNoDesignator", {",", "dd.MM.yyyy", "HH:mm:ss t", "", "", 'a'}, ',', "dd.MM.yyyy", '.',
                    ':', true, true, false},
        PatternCase{"WideDecimalSeparatorFallsBack", {"٫", "d/M/yyyy", "HH:mm:ss", "", ""}, '.', "d/M/yyyy", '/',
                    ':', true, true, false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
} // namespace talven
