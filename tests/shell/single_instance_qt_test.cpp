#include "shell/single_instance_qt.h"
#include "tests/shell/shell_test_support.h"

namespace talven {
namespace {

using testing::TempProfile;
using testing::WaitUntil;

TEST(SingleInstanceTest, SecondStartOnAProfileAsksTheFirstToShowItself)
{
    const TempProfile profile;
    SingleInstance first(profile.SettingsFile());
    ASSERT_TRUE(first.First());
    int asked = 0;
    first.OnShowRequest = [&asked] { ++asked; };

    SingleInstance second(profile.SettingsFile());
    EXPECT_FALSE(second.First());
    EXPECT_TRUE(second.AskFirstToShow());
    EXPECT_TRUE(WaitUntil([&] { return asked == 1; }));
}

TEST(SingleInstanceTest, AnotherProfileRunsOnItsOwn)
{
    const TempProfile one;
    const TempProfile other;
    const SingleInstance first(one.SettingsFile());
    const SingleInstance second(other.SettingsFile());
    EXPECT_TRUE(first.First());
    EXPECT_TRUE(second.First());
}

TEST(SingleInstanceTest, ProfileIsFreeAgainOnceTheFirstHasEnded)
{
    const TempProfile profile;
    {
        const SingleInstance first(profile.SettingsFile());
        ASSERT_TRUE(first.First());
    }
    const SingleInstance next(profile.SettingsFile());
    EXPECT_TRUE(next.First());
}

} // namespace
} // namespace talven
