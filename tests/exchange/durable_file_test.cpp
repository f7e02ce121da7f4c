// The files that must survive a kill whole, on either platform: a replacement over an existing file,
// the folders above a file from the root (a drive's root on Windows), the end of a file read alone.
#include "batch/durable_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace talven {
namespace {

namespace fs = std::filesystem;

std::string Text(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class DurableFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("talven-durable-" + std::to_string(std::random_device()()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }
    std::size_t Entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), {})); }

    fs::path folder_;
};

TEST_F(DurableFile, AReplacementTakesThePlaceOfTheFileThatWasThere)
{
    ReplaceWholeFile(PathOf("Check.out"), "first");
    ReplaceWholeFile(PathOf("Check.out"), "second, longer");
    ReplaceWholeFile(PathOf("Check.out"), "3");
    EXPECT_EQ(Text(PathOf("Check.out")), "3");
    EXPECT_EQ(Entries(), 1u) << "no temporary file stays";
}

TEST_F(DurableFile, AReplacementThatCannotBeRenamedLeavesTheOldFileAndNoTemporary)
{
    fs::create_directory(PathOf("Check.out"));
    EXPECT_THROW(ReplaceWholeFile(PathOf("Check.out"), "new"), std::exception);
    EXPECT_TRUE(fs::is_directory(PathOf("Check.out")));
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(DurableFile, FoldersAreCreatedFromTheRootDown)
{
    const std::string deep = (folder_ / "a" / "b" / "c").string();
    CreateFolders(deep);
    CreateFolders(deep); // the second time every folder is there
    EXPECT_TRUE(fs::is_directory(deep));
    AppendLine(deep + "/history.log", "line\n");
    EXPECT_EQ(Text(deep + "/history.log"), "line\n");
}

struct WayCase {
    const char* path;
    const char* separators;
    std::vector<std::string> folders;
};

// A root is no folder to create: Windows refuses to create "C:" or a share, which would fail every
// history and journal of a profile on a drive's root.
TEST(FoldersOnTheWay, LeaveOutTheRoots)
{
    for (const WayCase& c : {WayCase{"/home/shop/.local", "/", {"/home", "/home/shop", "/home/shop/.local"}},
                             WayCase{"/data/", "/", {"/data"}},
                             WayCase{"C:\\talven", "/\\", {"C:\\talven"}},
                             WayCase{"C:\\Users\\kassa\\AppData", "/\\",
                                     {"C:\\Users", "C:\\Users\\kassa", "C:\\Users\\kassa\\AppData"}},
                             WayCase{"C:\\", "/\\", {}}, WayCase{"D:/shop", "/\\", {"D:/shop"}},
                             WayCase{"\\\\server\\share\\talven\\x", "/\\",
                                     {"\\\\server\\share\\talven", "\\\\server\\share\\talven\\x"}},
                             WayCase{"relative/folder", "/", {"relative", "relative/folder"}}})
        EXPECT_EQ(FoldersOnTheWay(c.path, c.separators), c.folders) << c.path;
}

TEST_F(DurableFile, AnAppendAfterATornLineStartsALineOfItsOwn)
{
    std::ofstream(PathOf("history.log"), std::ios::binary) << "whole\ntorn";
    AppendLine(PathOf("history.log"), "next\n");
    EXPECT_EQ(Text(PathOf("history.log")), "whole\ntorn\nnext\n");
}

TEST_F(DurableFile, OnlyTheEndIsRead)
{
    std::ofstream(PathOf("history.log"), std::ios::binary) << "0123456789";
    bool fromStart = false;
    EXPECT_EQ(ReadFileTail(PathOf("history.log"), 4, fromStart), "6789");
    EXPECT_FALSE(fromStart);
    EXPECT_EQ(ReadFileTail(PathOf("history.log"), 100, fromStart), "0123456789");
    EXPECT_TRUE(fromStart);
    EXPECT_EQ(ReadFileTail(PathOf("none"), 100, fromStart), "");
}

TEST_F(DurableFile, TemporaryFilesOfAReplacementAreRecognised)
{
    ReplaceWholeFile(PathOf("Check.out"), "x");
    EXPECT_FALSE(IsTemporaryOf("Check.out", "Check.out"));
    EXPECT_FALSE(IsTemporaryOf("Check.out.keep", "Check.out"));
    EXPECT_FALSE(IsTemporaryOf("Check.inp.a1B2c3", "Check.out"));
#ifdef _WIN32
    EXPECT_TRUE(IsTemporaryOf("Check.out.tmp1234", "Check.out"));
#else
    EXPECT_TRUE(IsTemporaryOf("Check.out.a1B2c3", "Check.out"));
#endif
}

TEST_F(DurableFile, AnAppendOnlyFileIsEmptiedWhole)
{
    AppendOnlyFile file(PathOf("batch-journal"));
    file.Append("one\n", true);
    file.Clear();
    file.Append("two\n", false);
    EXPECT_EQ(Text(PathOf("batch-journal")), "two\n");
}

} // namespace
} // namespace talven
