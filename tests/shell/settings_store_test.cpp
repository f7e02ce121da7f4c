#include "base/error.h"
#include "shell/settings_store.h"
#include "tests/shell/memory_medium.h"
#include "tests/support/error_of.h"

#include <gtest/gtest.h>

namespace talven {
namespace {

using testing::MemoryMedium;

using Type = StoredValue::Type;

TEST(SettingsStoreTest, ReadsTextsByTheirTypeAndLength)
{
    MemoryMedium medium;
    medium.values = {{"plain", {Type::Text, "/srv/exchange"}},
                     {"expand", {Type::ExpandText, "%HOMEPATH%/exchange"}},
                     {"cut", {Type::Text, std::string("/srv/a\0/b", 9)}},
                     {"emptyOther", {Type::Other, ""}}};
    EXPECT_EQ(ReadSettingString(medium, SettingsKey, "plain", "d"), "/srv/exchange");
    EXPECT_EQ(ReadSettingString(medium, SettingsKey, "expand", "d"), "%HOMEPATH%/exchange");
    EXPECT_EQ(ReadSettingString(medium, SettingsKey, "cut", "d"), "/srv/a");
    EXPECT_EQ(ReadSettingString(medium, SettingsKey, "emptyOther", "d"), "");
    EXPECT_EQ(ReadSettingString(medium, SettingsKey, "absent", "d"), "d");
}

TEST(SettingsStoreTest, ValueOfAnotherTypeCannotBeRead)
{
    MemoryMedium medium;
    medium.values = {{"StartHidden", {Type::Other, std::string("\1\0\0\0", 4)}}};
    EXPECT_EQ(testing::ErrorOf([&] { ReadSettingBool(medium, SettingsKey, "StartHidden", false); }),
              "Invalid data type for 'StartHidden'");
}

TEST(SettingsStoreTest, WritesYesAndNoAsOneAndZero)
{
    MemoryMedium medium;
    WriteSettingBool(medium, SettingsKey, "StartHidden", true);
    EXPECT_EQ(medium.values["StartHidden"].data, "1");
    WriteSettingBool(medium, SettingsKey, "StartHidden", false);
    EXPECT_EQ(medium.values["StartHidden"].data, "0");
}

} // namespace
} // namespace talven
