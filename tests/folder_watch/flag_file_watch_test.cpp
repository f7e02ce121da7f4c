// The exchange folder's watch on a real folder: what it reports, what it ignores, and the folders it
// cannot watch, which it leaves to the tick without a word.

#include "exchange/flag_file_watch.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>

namespace talven {
namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& path) { std::ofstream(path).put('1'); }

// Waits until the watch has something to take; the bound is only there so a fault cannot hang the test.
bool Readable(const FlagFileWatch& watch, int milliseconds = 20000)
{
    pollfd descriptor{static_cast<int>(watch.WaitHandle()), POLLIN, 0};
    return ::poll(&descriptor, 1, milliseconds) == 1;
}

// Whether anything waits to be taken now. The system queues a change before the call that made it
// returns, so what a test has done is there to be seen, or not, at once.
bool Woken(const FlagFileWatch& watch) { return Readable(watch, 0); }

class FlagFileWatchTest : public ::testing::Test {
protected:
    testing::TempFolder root{"flag-watch"};
    fs::path exchange = fs::path(root.Path()) / "exchange";
    FlagFileWatch watch;

    void SetUp() override { fs::create_directory(exchange); }
};

struct ChangeCase {
    const char* name;
    std::function<void(const fs::path& exchange, const fs::path& elsewhere)> change;
    bool arrival;
    bool flagFileBefore = false;
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

class FlagFileChangeTest : public FlagFileWatchTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(FlagFileChangeTest, ReportsOnlyTheFlagFilesArrival)
{
    Touch(exchange / "Check.inp");
    Touch(exchange / "beg-prn.fl.tmp");
    if (GetParam().flagFileBefore)
        Touch(exchange / "beg-prn.fl");
    ASSERT_TRUE(watch.Watch(exchange.string()));
    EXPECT_TRUE(watch.Watching());
    GetParam().change(exchange, root.Path());
    Touch(exchange / "marker"); // a change to wait for in every case; events come in order
    ASSERT_TRUE(Readable(watch));
    EXPECT_EQ(watch.TakeArrival(), GetParam().arrival);
    EXPECT_FALSE(watch.TakeArrival()) << "taken once";
    EXPECT_TRUE(watch.Watching());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlagFileChangeTest,
    ::testing::Values(
        ChangeCase{"Created", [](const fs::path& e, const fs::path&) { Touch(e / "beg-prn.fl"); }, true},
        ChangeCase{"RenamedIntoPlace", [](const fs::path& e, const fs::path&) { fs::rename(e / "beg-prn.fl.tmp", e / "beg-prn.fl"); }, true},
        ChangeCase{"MovedInFromElsewhere",
                   [](const fs::path& e, const fs::path& other) {
                       Touch(other / "flag");
                       fs::rename(other / "flag", e / "beg-prn.fl");
                   },
                   true},
        ChangeCase{"CommandFileWritten", [](const fs::path& e, const fs::path&) { Touch(e / "Check.inp"); }, false},
        ChangeCase{"SimilarName", [](const fs::path& e, const fs::path&) { Touch(e / "beg-prn.fl.tmp"); }, false},
        ChangeCase{"FlagFileWrittenWhereItStands", [](const fs::path& e, const fs::path&) { Touch(e / "beg-prn.fl"); }, true,
                   true},
        ChangeCase{"FlagFileReplacedThenWritten",
                   [](const fs::path& e, const fs::path&) {
                       fs::rename(e / "beg-prn.fl.tmp", e / "beg-prn.fl");
                       Touch(e / "beg-prn.fl");
                   },
                   true, true},
        // The batch's own claim of the FlagFile is no new batch.
        ChangeCase{"FlagFileDeleted", [](const fs::path& e, const fs::path&) { fs::remove(e / "beg-prn.fl"); }, false, true}),
    [](const ::testing::TestParamInfo<ChangeCase>& c) { return std::string(c.param.name); });

TEST_F(FlagFileWatchTest, FolderWatchedBeforeNoLongerCounts)
{
    const fs::path other = fs::path(root.Path()) / "other";
    fs::create_directory(other);
    ASSERT_TRUE(watch.Watch(exchange.string()));
    Touch(exchange / "beg-prn.fl");
    ASSERT_TRUE(watch.Watch(other.string()));
    Touch(other / "Check.inp");
    ASSERT_TRUE(Readable(watch));
    EXPECT_FALSE(watch.TakeArrival());
    Touch(other / "beg-prn.fl");
    ASSERT_TRUE(Readable(watch));
    EXPECT_TRUE(watch.TakeArrival());
}

TEST_F(FlagFileWatchTest, MissingFolderIsWatchedOnceItExists)
{
    const fs::path later = exchange / "later";
    EXPECT_FALSE(watch.Watch(later.string()));
    EXPECT_FALSE(watch.Watching());
    watch.WatchAgainIfMissing();
    EXPECT_FALSE(watch.Watching());
    fs::create_directory(later);
    watch.WatchAgainIfMissing();
    ASSERT_TRUE(watch.Watching());
    Touch(later / "beg-prn.fl");
    ASSERT_TRUE(Readable(watch));
    EXPECT_TRUE(watch.TakeArrival());
}

// A FlagFile that came while watched is watched too: written again where it stands, it wakes the poll.
TEST_F(FlagFileWatchTest, FlagFileThatCameIsWatchedForWritesToo)
{
    ASSERT_TRUE(watch.Watch(exchange.string()));
    Touch(exchange / "beg-prn.fl");
    ASSERT_TRUE(Readable(watch));
    EXPECT_TRUE(watch.TakeArrival());
    Touch(exchange / "beg-prn.fl");
    ASSERT_TRUE(Woken(watch));
    EXPECT_TRUE(watch.TakeArrival());
}

// A churn of other names, and of writes to the folder's other files, wakes no poll; writes wake
// nothing at all. Counted, not timed: each change is queued before the call that made it returns.
TEST_F(FlagFileWatchTest, ChurnOfOtherNamesWakesNothing)
{
    Touch(exchange / "Check.inp");
    Touch(exchange / "writer.log");
    ASSERT_TRUE(watch.Watch(exchange.string()));
    for (int write = 0; write < 1000; ++write) {
        Touch(exchange / "Check.inp");
        std::ofstream(exchange / "writer.log", std::ios::app) << write << '\n';
    }
    EXPECT_FALSE(Woken(watch)) << "a write to another file";

    int arrivals = 0;
    int wakes = 0;
    for (int name = 0; name < 1000; ++name) {
        Touch(exchange / ("Check.inp." + std::to_string(name)));
        fs::rename(exchange / ("Check.inp." + std::to_string(name)), exchange / "Check.inp");
        if (Woken(watch)) {
            ++wakes;
            arrivals += watch.TakeArrival() ? 1 : 0;
        }
    }
    EXPECT_GT(wakes, 0);
    EXPECT_EQ(arrivals, 0);
    Touch(exchange / "beg-prn.fl");
    ASSERT_TRUE(Woken(watch));
    EXPECT_TRUE(watch.TakeArrival());
}

// The folder itself gone, moved away or replaced wakes the poll: another folder may already stand in
// its place, with its FlagFile, and is watched at once.
TEST_F(FlagFileWatchTest, FolderRemovedWakesThePollAndIsWatchedAgainOnceRecreated)
{
    ASSERT_TRUE(watch.Watch(exchange.string()));
    fs::remove(exchange);
    ASSERT_TRUE(Readable(watch));
    EXPECT_TRUE(watch.TakeArrival());
    EXPECT_FALSE(watch.Watching());
    fs::create_directory(exchange);
    watch.WatchAgainIfMissing();
    ASSERT_TRUE(watch.Watching());
    Touch(exchange / "beg-prn.fl");
    ASSERT_TRUE(Readable(watch));
    EXPECT_TRUE(watch.TakeArrival());
}

TEST_F(FlagFileWatchTest, FolderReplacedByAnotherIsWatchedAtOnce)
{
    const fs::path prepared = fs::path(root.Path()) / "prepared";
    fs::create_directory(prepared);
    Touch(prepared / "beg-prn.fl");
    ASSERT_TRUE(watch.Watch(exchange.string()));
    fs::rename(exchange, fs::path(root.Path()) / "old");
    fs::rename(prepared, exchange);
    ASSERT_TRUE(Readable(watch));
    EXPECT_TRUE(watch.TakeArrival());
    ASSERT_TRUE(watch.Watching());
    Touch(exchange / "beg-prn.fl");
    ASSERT_TRUE(Readable(watch));
    EXPECT_TRUE(watch.TakeArrival());
}

// The watch follows the path, not the folder that once stood there.
TEST_F(FlagFileWatchTest, FolderMovedAwayIsNoLongerWatched)
{
    ASSERT_TRUE(watch.Watch(exchange.string()));
    const fs::path moved = fs::path(root.Path()) / "moved";
    fs::rename(exchange, moved);
    ASSERT_TRUE(Readable(watch));
    EXPECT_TRUE(watch.TakeArrival());
    EXPECT_FALSE(watch.Watching());
    Touch(moved / "beg-prn.fl");
    EXPECT_FALSE(watch.TakeArrival());
}

struct UnwatchableCase {
    const char* name;
    std::function<std::string(const fs::path& exchange)> folderText;
};

void PrintTo(const UnwatchableCase& c, std::ostream* out) { *out << c.name; }

class UnwatchableFolderTest : public FlagFileWatchTest, public ::testing::WithParamInterface<UnwatchableCase> {};

// Such a folder is left to the tick: no error, and nothing retried at every tick.
TEST_P(UnwatchableFolderTest, IsLeftToTheTick)
{
    Touch(exchange / "file");
    EXPECT_FALSE(watch.Watch(GetParam().folderText(exchange)));
    EXPECT_FALSE(watch.Watching());
    watch.WatchAgainIfMissing();
    EXPECT_FALSE(watch.Watching());
    EXPECT_FALSE(watch.TakeArrival());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnwatchableFolderTest,
    ::testing::Values(UnwatchableCase{"RegularFile", [](const fs::path& e) { return (e / "file").string(); }},
                      UnwatchableCase{"BelowARegularFile", [](const fs::path& e) { return (e / "file" / "sub").string(); }},
                      UnwatchableCase{"NulInTheText", [](const fs::path& e) { return e.string() + std::string(1, '\0') + "x"; }}),
    [](const ::testing::TestParamInfo<UnwatchableCase>& c) { return std::string(c.param.name); });

} // namespace
} // namespace talven
