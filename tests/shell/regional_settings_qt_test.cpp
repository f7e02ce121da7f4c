#include "shell/regional_settings_qt.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace talven {
namespace {

struct LocaleCase {
    const char* locale;
    char decimal;
    const char* shortDate;
    char dateSeparator;
    char timeSeparator;
    bool twentyFourHour;
    bool hourLeadingZero;
};

void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.locale; }

class RegionalSettingsTest : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(RegionalSettingsTest, TakesTheLocalesForms)
{
    const LocaleCase& c = GetParam();
    const RegionalSettings settings = RegionalSettingsFromLocale(QLocale(QString::fromLatin1(c.locale)));
    EXPECT_EQ(settings.decimalSeparator, c.decimal);
    EXPECT_EQ(settings.shortDateFormat, c.shortDate);
    EXPECT_EQ(settings.dateSeparator, c.dateSeparator);
    EXPECT_EQ(settings.timeSeparator, c.timeSeparator);
    EXPECT_EQ(settings.twentyFourHour, c.twentyFourHour);
    EXPECT_EQ(settings.hourLeadingZero, c.hourLeadingZero);
    EXPECT_FALSE(settings.designatorFirst);
}

INSTANTIATE_TEST_SUITE_P(Locales, RegionalSettingsTest,
                         ::testing::Values(LocaleCase{"ru_RU", ',', "dd.MM.yyyy", '.', ':', true, true},
                                           LocaleCase{"en_US", '.', "M/d/yy", '/', ':', false, false},
                                           LocaleCase{"fi_FI", ',', "d.M.yyyy", '.', '.', true, false},
                                           LocaleCase{"sv_SE", ',', "yyyy-MM-dd", '-', ':', true, true}),
                         [](const auto& param) { return std::string(param.param.locale); });

TEST(RegionalSettingsTest, DesignatorBeforeTheTime)
{
    const RegionalSettings settings = RegionalSettingsFromLocale(QLocale(QStringLiteral("ko_KR")));
    EXPECT_FALSE(settings.twentyFourHour);
    EXPECT_TRUE(settings.designatorFirst);
    EXPECT_EQ(settings.amDesignator, "오전");
}

} // namespace
} // namespace talven
