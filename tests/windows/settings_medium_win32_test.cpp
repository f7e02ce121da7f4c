/*
 * Checks Win32SettingsMedium against the real registry by looking at a setting from both sides.
 * Some tests write through WriteSettingString or WriteSettingBool and inspect the raw value with
 * Stored; others plant raw data with Store and read it through ReadSettingString or
 * ReadSettingBool. The fixture names one key for both sides, in narrow text for the settings
 * functions and in wide text for the registry calls.
 */
#include "shell/settings_medium_win32.h"
#include "shell/settings_store.h"
#include "tests/support/error_of.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace talven {
namespace {

using testing::ErrorOf;

// Gives the text as Stored returns it when the terminating zero was counted in the size: "1"
// becomes two units, L'1' and L'\0'.
std::wstring WithZero(std::wstring text)
{
    text.push_back(L'\0');
    return text;
}

// Every test works on a key of its own under HKEY_CURRENT_USER, removed afterwards.
class RegistrySettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test's name makes the key, so two tests of this fixture never share one.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        key_ = std::string("Software\\TalvenTests\\") + info->name();
        // Widens byte by byte, which is right only while the test names are plain ASCII.
        wideKey_ = std::wstring(key_.begin(), key_.end());
        // A run that was cut short may have left its key behind, and
        // FirstReadCreatesTheKeyAndGivesTheDefault must start without one.
        RegDeleteTreeW(HKEY_CURRENT_USER, wideKey_.c_str());
    }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, wideKey_.c_str()); }

    // Opens without creating, so that asking does not itself bring the key into being.
    bool KeyExists() const
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, wideKey_.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

    // Writes past the medium, with any type and a size in bytes that need not fit the data's type.
    void Store(const wchar_t* name, DWORD type, const void* data, DWORD size) const
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, wideKey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // The value's type and its data as UTF-16 units, as many as were stored: RegQueryValueExW reports
    // the size written, where RegGetValueW would add a missing terminating zero.
    std::pair<DWORD, std::wstring> Stored(const wchar_t* name) const
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, wideKey_.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
        DWORD type = 0;
        wchar_t data[256] = {};
        // In bytes: room for 256 units going in, the size of the stored data coming out. Longer
        // data fails the expectation on the query.
        DWORD size = sizeof data;
        EXPECT_EQ(RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size), ERROR_SUCCESS);
        RegCloseKey(key);
        return {type, std::wstring(data, size / sizeof(wchar_t))};
    }

    const std::string& Key() const { return key_; }

    Win32SettingsMedium medium;

private:
    std::string key_;
    std::wstring wideKey_;
};

// The empty text shows a zero left uncounted under Wine too, which counts one itself after other text.
TEST_F(RegistrySettings, TextIsStoredAsRegSzWithItsZeroCounted)
{
    const std::pair<std::string, std::wstring> texts[] = {{"C:\\Обмен\\Касса 1", L"C:\\Обмен\\Касса 1"}, {"", L""}};
    for (const auto& [text, wide] : texts) {
        WriteSettingString(medium, Key(), "OpenFile0", text);
        EXPECT_EQ(Stored(L"OpenFile0"), std::make_pair(static_cast<DWORD>(REG_SZ), WithZero(wide))) << text;
        // The default differs from both texts, so a read that fell back on it would show, for the
        // empty text too.
        EXPECT_EQ(ReadSettingString(medium, Key(), "OpenFile0", "default"), text);
    }
}

TEST_F(RegistrySettings, YesAndNoAreStoredAsOneAndZero)
{
    WriteSettingBool(medium, Key(), "StartHidden", true);
    EXPECT_EQ(Stored(L"StartHidden").second, WithZero(L"1"));
    // Each read is given the opposite of the stored value as its default, so only the stored text
    // can produce the expected answer.
    EXPECT_TRUE(ReadSettingBool(medium, Key(), "StartHidden", false));
    WriteSettingBool(medium, Key(), "StartHidden", false);
    EXPECT_EQ(Stored(L"StartHidden").second, WithZero(L"0"));
    EXPECT_FALSE(ReadSettingBool(medium, Key(), "StartHidden", true));
}

TEST_F(RegistrySettings, FirstReadCreatesTheKeyAndGivesTheDefault)
{
    ASSERT_FALSE(KeyExists());
    EXPECT_EQ(ReadSettingString(medium, Key(), "portNumber", ""), "");
    EXPECT_TRUE(KeyExists());
    // The key exists by now but the value does not, and that too gives the default.
    EXPECT_TRUE(ReadSettingBool(medium, Key(), "StartHidden", true));
}

TEST_F(RegistrySettings, DwordValueIsAnInvalidType)
{
    const DWORD one = 1;
    Store(L"StartHidden", REG_DWORD, &one, sizeof one);
    EXPECT_EQ(ErrorOf([&] { ReadSettingBool(medium, Key(), "StartHidden", false); }),
              "Invalid data type for 'StartHidden'");
}

TEST_F(RegistrySettings, EmptyDataIsEmptyTextWhateverItsType)
{
    // The value exists with no data at all, so the answer is the empty text and not the default,
    // even for a binary type.
    Store(L"OpenFile0", REG_BINARY, nullptr, 0);
    EXPECT_EQ(ReadSettingString(medium, Key(), "OpenFile0", "default"), "");
    Store(L"portNumber", REG_SZ, nullptr, 0);
    EXPECT_EQ(ReadSettingString(medium, Key(), "portNumber", "default"), "");
}

TEST_F(RegistrySettings, ExpandableTextIsReturnedAsStored)
{
    const std::wstring text = L"%TEMP%\\exchange";
    // The size counts the terminating zero: 15 characters and the zero make 32 bytes.
    Store(L"OpenFile0", REG_EXPAND_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    EXPECT_EQ(ReadSettingString(medium, Key(), "OpenFile0", ""), "%TEMP%\\exchange");
}

TEST_F(RegistrySettings, ZeroInsideTheDataEndsTheText)
{
    const wchar_t data[] = L"C:\\in\0C:\\out";
    // The size covers both parts and the final zero, 13 units or 26 bytes, yet only the five
    // characters before the first zero come back.
    Store(L"OpenFile0", REG_SZ, data, sizeof data);
    EXPECT_EQ(ReadSettingString(medium, Key(), "OpenFile0", ""), "C:\\in");
}

TEST_F(RegistrySettings, TextWithoutTerminatingZeroIsReadWhole)
{
    const wchar_t data[] = {L'4', L'2'};
    // Two units, 4 bytes and no zero: the reader has to take the length from the size, not look
    // for an end.
    Store(L"portNumber", REG_SZ, data, sizeof data);
    EXPECT_EQ(ReadSettingString(medium, Key(), "portNumber", ""), "42");
}

TEST_F(RegistrySettings, BoolRulesReadThroughTheRegistry)
{
    // A number other than zero is true, also after a leading space or in hexadecimal with $ or 0x.
    // A trailing space spoils the number, so "1 " is false.
    const std::pair<const char*, bool> cases[] = {{"2", true}, {" $1", true}, {"0x1", true}, {"-0", false},
                                                  {"yes", false}, {"1 ", false}, {"", false}};
    for (const auto& [text, expected] : cases) {
        WriteSettingString(medium, Key(), "StartHidden", text);
        EXPECT_EQ(ReadSettingBool(medium, Key(), "StartHidden", false), expected) << "'" << text << "'";
    }
}

} // namespace
} // namespace talven
