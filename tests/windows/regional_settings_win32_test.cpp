#include "shell/regional_settings_win32.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace talven {
namespace {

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
