// The exchange folder's watch on a real folder under Windows: the FlagFile's arrival is reported,
// other changes are not, and a folder that cannot be watched is left to the tick without a word.

#include "exchange/flag_file_watch.h"
#include "tests/windows/temp_folder_win32.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace talven {
namespace {

namespace fs = std::filesystem;

void Touch(const std::string& path) { std::ofstream(fs::u8path(path)).put('1'); }

bool Signalled(const FlagFileWatch& watch)
{
    // The bound only keeps a fault from hanging the test.
    return WaitForSingleObject(reinterpret_cast<HANDLE>(watch.WaitHandle()), 20000) == WAIT_OBJECT_0;
}

// The changes may come in more than one read: takes them until the FlagFile's arrival shows.
bool ArrivalSeen(FlagFileWatch& watch)
{
    for (int reads = 0; reads < 10; ++reads) {
        if (!Signalled(watch))
            return false;
        if (watch.TakeArrival())
            return true;
    }
    return false;
}

class FlagFileWatchWin32Test : public ::testing::Test {
protected:
    testing::WindowsTempFolder root{"flag-watch"};
    FlagFileWatch watch;
};

TEST_F(FlagFileWatchWin32Test, CreatedFlagFileIsReported)
{
    ASSERT_TRUE(watch.Watch(root.Path()));
    EXPECT_TRUE(watch.Watching());
    Touch(root.PathOf("beg-prn.fl"));
    EXPECT_TRUE(ArrivalSeen(watch));
}

TEST_F(FlagFileWatchWin32Test, FlagFileRenamedIntoPlaceIsReported)
{
    Touch(root.PathOf("beg-prn.tmp"));
    ASSERT_TRUE(watch.Watch(root.Path()));
    ASSERT_TRUE(MoveFileW(fs::u8path(root.PathOf("beg-prn.tmp")).c_str(), fs::u8path(root.PathOf("beg-prn.fl")).c_str()));
    EXPECT_TRUE(ArrivalSeen(watch));
}

TEST_F(FlagFileWatchWin32Test, CommandFileAloneIsNoArrival)
{
    ASSERT_TRUE(watch.Watch(root.Path()));
    Touch(root.PathOf("Check.inp"));
    ASSERT_TRUE(Signalled(watch));
    EXPECT_FALSE(watch.TakeArrival());
    EXPECT_TRUE(watch.Watching());
}

TEST_F(FlagFileWatchWin32Test, MissingFolderIsWatchedOnceItExists)
{
    const std::string later = root.PathOf("later");
    EXPECT_FALSE(watch.Watch(later));
    EXPECT_FALSE(watch.Watching());
    watch.WatchAgainIfMissing();
    EXPECT_FALSE(watch.Watching());
    fs::create_directory(fs::u8path(later));
    watch.WatchAgainIfMissing();
    ASSERT_TRUE(watch.Watching());
    Touch(later + "\\beg-prn.fl");
    EXPECT_TRUE(ArrivalSeen(watch));
}

TEST_F(FlagFileWatchWin32Test, FileInsteadOfAFolderIsLeftToTheTick)
{
    Touch(root.PathOf("file"));
    EXPECT_FALSE(watch.Watch(root.PathOf("file")));
    EXPECT_FALSE(watch.Watching());
    watch.WatchAgainIfMissing();
    EXPECT_FALSE(watch.Watching());
    EXPECT_FALSE(watch.TakeArrival());
}

TEST_F(FlagFileWatchWin32Test, FolderWatchedBeforeNoLongerCounts)
{
    const std::string other = root.PathOf("other");
    fs::create_directory(fs::u8path(other));
    ASSERT_TRUE(watch.Watch(root.Path()));
    ASSERT_TRUE(watch.Watch(other));
    Touch(root.PathOf("beg-prn.fl"));
    Touch(other + "\\Check.inp");
    ASSERT_TRUE(Signalled(watch));
    EXPECT_FALSE(watch.TakeArrival());
    Touch(other + "\\beg-prn.fl");
    EXPECT_TRUE(ArrivalSeen(watch));
}

} // namespace
} // namespace talven
