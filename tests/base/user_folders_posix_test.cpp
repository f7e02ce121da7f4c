/*
 * Checks how UserConfigHome and UserDataHome choose their folders from the environment. Each case
 * sets or unsets three variables, calls both functions and compares the results with expected
 * paths, in which a mark stands for the home folder. The fixture saves the variables before the
 * test body and restores them afterwards, because they belong to the whole process and would
 * otherwise leak into later tests.
 */
#include "base/user_folders.h"

#include <gtest/gtest.h>

#include <optional>
#include <pwd.h>
#include <stdlib.h>
#include <ostream>
#include <string>
#include <unistd.h>

namespace talven {
namespace {

// An environment variable as the case sets it; nullopt unsets it.
using Variable = std::optional<std::string>;

// "{home}" in an expected folder stands for the home folder: HOME's value, or the password
// database's entry when the case says so.
struct FolderCase {
    const char* name;
    Variable config; // XDG_CONFIG_HOME
    Variable data;   // XDG_DATA_HOME
    Variable home;   // HOME
    bool homeFromPasswordDatabase;
    const char* expectedConfig;
    const char* expectedData;
};

// Replaces the first mark, 6 characters long: "{home}/.config" with "/home/user" gives
// "/home/user/.config". A folder without the mark comes back unchanged.
std::string Expanded(std::string folder, const std::string& home)
{
    const std::size_t mark = folder.find("{home}");
    return mark == std::string::npos ? folder : folder.replace(mark, 6, home);
}

// An empty string sets the variable to empty, which is a different case from unsetting it. The 1
// overwrites an existing value.
void Set(const char* name, const Variable& value)
{
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

// Copies the value, since the pointer from getenv may not outlive a later change to the variable.
Variable Get(const char* name)
{
    const char* value = std::getenv(name);
    return value ? Variable(value) : std::nullopt;
}

// Tests are listed by the case's name, not its bytes.
void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

// Each case changes the process's environment; the variables are put back after it.
class UserFolders : public ::testing::TestWithParam<FolderCase> {
protected:
    // Runs after a failed or skipped test too, so the variables are restored in those cases as
    // well.
    void TearDown() override
    {
        for (const auto& [name, value] : saved_)
            Set(name, value);
    }

private:
    // Filled when the fixture is constructed, before the test body changes anything; each case
    // gets a fixture of its own.
    std::pair<const char*, Variable> saved_[3] = {
        {"HOME", Get("HOME")}, {"XDG_CONFIG_HOME", Get("XDG_CONFIG_HOME")}, {"XDG_DATA_HOME", Get("XDG_DATA_HOME")}};
};

TEST_P(UserFolders, FollowTheXdgRule)
{
    const FolderCase& c = GetParam();
    std::string home = c.home.value_or("");
    // The expected home is read from the same user entry that applies when HOME is unset or empty.
    // Without such an entry the case is skipped, before any variable is touched.
    if (c.homeFromPasswordDatabase) {
        const passwd* entry = getpwuid(getuid());
        if (!entry || !entry->pw_dir || !*entry->pw_dir)
            GTEST_SKIP() << "this user has no home folder in the password database";
        home = entry->pw_dir;
    }
    // All three are set for each case, so nothing from the real environment influences the result.
    Set("HOME", c.home);
    Set("XDG_CONFIG_HOME", c.config);
    Set("XDG_DATA_HOME", c.data);

    EXPECT_EQ(UserConfigHome(), Expanded(c.expectedConfig, home));
    EXPECT_EQ(UserDataHome(), Expanded(c.expectedData, home));
}

const Variable Unset = std::nullopt;

// An XDG folder counts only when it is absolute. "config", "./data" and "~/config" do not start
// with a slash, so they fall back to the home folder just as empty or unset ones do. The two
// variables are judged separately, as OneRelativeOneAbsolute shows.
INSTANTIATE_TEST_SUITE_P(
    Environments, UserFolders,
    ::testing::Values(
        FolderCase{"AbsoluteXdgFolders", "/srv/config", "/srv/data", "/home/user", false, "/srv/config", "/srv/data"},
        FolderCase{"AbsoluteXdgFoldersWithoutHome", "/srv/config", "/srv/data", Unset, false, "/srv/config",
                   "/srv/data"},
        FolderCase{"RelativeXdgFoldersAreIgnored", "config", "./data", "/home/user", false, "/home/user/.config",
                   "/home/user/.local/share"},
        FolderCase{"TildeIsRelativeToo", "~/config", "~/data", "/home/user", false, "/home/user/.config",
                   "/home/user/.local/share"},
        FolderCase{"OneRelativeOneAbsolute", "config", "/srv/data", "/home/user", false, "/home/user/.config",
                   "/srv/data"},
        FolderCase{"UnsetXdgFolders", Unset, Unset, "/home/user", false, "/home/user/.config",
                   "/home/user/.local/share"},
        FolderCase{"EmptyXdgFolders", "", "", "/home/user", false, "/home/user/.config", "/home/user/.local/share"},
        FolderCase{"UnsetHomeUsesThePasswordDatabase", Unset, Unset, Unset, true, "{home}/.config",
                   "{home}/.local/share"},
        FolderCase{"EmptyHomeUsesThePasswordDatabase", "config", "", "", true, "{home}/.config",
                   "{home}/.local/share"}),
    [](const ::testing::TestParamInfo<FolderCase>& test) { return std::string(test.param.name); });

} // namespace
} // namespace talven
