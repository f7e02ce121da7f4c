#include "base/error.h"
#include "shell/settings_store.h"
#include "tests/support/error_of.h"

#include <gtest/gtest.h>

#include <map>

namespace talven {
namespace {

// Values of every type the reading rules know, which the INI file cannot all express.
class MemoryMedium : public SettingsMedium {
public:
    std::map<std::string, StoredValue> values;
    std::optional<StoredValue> Read(const std::string&, const std::string& name) override
    {
        const auto found = values.find(name);
        return found == values.end() ? std::nullopt : std::optional<StoredValue>(found->second);
    }
    void Write(const std::string&, const std::string& name, const std::string& text) override
    {
        values[name] = {StoredValue::Type::Text, text};
    }
};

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
