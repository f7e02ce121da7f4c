#include "exchange/command_file.h"
#include "exchange/file_system.h"
#include "tests/support/error_of.h"
#include "tests/windows/temp_folder_win32.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace talven {
namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::Eq;
using ::testing::StartsWith;
using testing::ErrorOf;

std::wstring Wide(const std::string& utf8) { return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring(); }

// Another program's handle on the file, with its access and what it lets others do.
class OtherHandle {
public:
    OtherHandle(const std::string& path, DWORD access, DWORD share)
        : handle_(CreateFileW(Wide(path).c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr)),
          error_(GetLastError())
    {
    }
    ~OtherHandle()
    {
        if (Opened())
            CloseHandle(handle_);
    }
    OtherHandle(const OtherHandle&) = delete;
    OtherHandle& operator=(const OtherHandle&) = delete;

    bool Opened() const { return handle_ != INVALID_HANDLE_VALUE; }
    DWORD Error() const { return error_; }

private:
    HANDLE handle_;
    DWORD error_;
};

class WindowsFileSystem : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string path = folder_.PathOf(name);
        std::ofstream(std::filesystem::path(Wide(path)), std::ios::binary) << bytes;
        return path;
    }
    std::string PathOf(const std::string& name) const { return folder_.PathOf(name); }

private:
    testing::WindowsTempFolder folder_{"talven-files"};
};

TEST_F(WindowsFileSystem, OnlyARegularFileExists)
{
    const std::string file = Write("beg-prn.fl", "");
    std::filesystem::create_directory(Wide(PathOf("Check.inp")));
    EXPECT_TRUE(IsRegularFile(file));
    EXPECT_FALSE(IsRegularFile(PathOf("Check.inp")));
    EXPECT_FALSE(IsRegularFile(PathOf("missing")));
}

TEST_F(WindowsFileSystem, RemovesAFileOnceAndNoFolder)
{
    const std::string file = Write("beg-prn.fl", "");
    std::filesystem::create_directory(Wide(PathOf("folder")));
    EXPECT_TRUE(RemoveFile(file));
    EXPECT_FALSE(RemoveFile(file));
    EXPECT_FALSE(RemoveFile(PathOf("folder")));
}

TEST_F(WindowsFileSystem, NamesWithCyrillicAndMixedSeparators)
{
    const std::string file = Write("Обмен.inp", "X;1\n");
    EXPECT_TRUE(IsRegularFile(file));
    std::string forward = file;
    std::replace(forward.begin(), forward.end(), '\\', '/');
    EXPECT_TRUE(IsRegularFile(forward));
    EXPECT_TRUE(RemoveFile(forward));
}

TEST_F(WindowsFileSystem, CommandFileReadsThroughTheSystem)
{
    const std::string path = Write("Check.inp", "S;1;\xd5\xeb\xe5\xe1\r\nX;1\n\x1A" "Z;1\n");
    CommandFile file(path);
    std::vector<std::string> lines;
    for (std::string line; file.ReadLine(line);)
        lines.push_back(line);
    EXPECT_THAT(lines, ElementsAre("S;1;Хлеб", "X;1"));
}

TEST_F(WindowsFileSystem, MissingFileFailsWithTheSystemsText)
{
    const std::string path = PathOf("Check.inp");
    // Windows' text, or Wine's for the same code.
    EXPECT_THAT(ErrorOf([&] { ReadLockedFile file(path); }),
                AnyOf(Eq("Cannot open file \"" + path + "\". The system cannot find the file specified"),
                      Eq("Cannot open file \"" + path + "\". File not found")));
}

TEST_F(WindowsFileSystem, OtherReadersShareTheOpenFile)
{
    const std::string path = Write("Check.inp", "X;1\n");
    ReadLockedFile file(path);
    ReadLockedFile second(path);
    const OtherHandle reader(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_TRUE(reader.Opened()) << reader.Error();
    char buffer[8];
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 4u);
    EXPECT_EQ(std::string(buffer, 4), "X;1\n");
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
}

TEST_F(WindowsFileSystem, WritersAreRefusedWhileOpenAndAdmittedAfterClose)
{
    const std::string path = Write("Check.inp", "X;1\n");
    {
        ReadLockedFile file(path);
        const OtherHandle writer(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
        EXPECT_FALSE(writer.Opened());
        EXPECT_EQ(writer.Error(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        EXPECT_FALSE(RemoveFile(path));
    }
    const OtherHandle writer(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_TRUE(writer.Opened()) << writer.Error();
}

TEST_F(WindowsFileSystem, FileHeldByWriterDoesNotOpen)
{
    const std::string path = Write("Check.inp", "X;1\n");
    {
        const OtherHandle writer(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(writer.Opened());
        const std::string opening = "Cannot open file \"" + path + "\". ";
        EXPECT_THAT(ErrorOf([&] { ReadLockedFile file(path); }),
                    AnyOf(Eq(opening + "The process cannot access the file because it is being used by another process"),
                          Eq(opening + "Sharing violation")));
    }
    EXPECT_EQ(ErrorOf([&] { ReadLockedFile file(path); }), testing::NoError);
}

TEST_F(WindowsFileSystem, FolderDoesNotOpenAsCommandFile)
{
    const std::string path = PathOf("folder.inp");
    std::filesystem::create_directory(Wide(path));
    EXPECT_THAT(ErrorOf([&] { ReadLockedFile file(path); }), StartsWith("Cannot open file \"" + path + "\". "));
}

} // namespace
} // namespace talven
