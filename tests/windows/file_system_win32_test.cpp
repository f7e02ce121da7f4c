#include "base/file_system.h"
#include "exchange/command_file.h"
#include "exchange/exchange_trust.h"
#include "exchange/exchange_trust_win32.h"
#include "tests/support/error_of.h"
#include "tests/windows/temp_folder_win32.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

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

TEST_F(WindowsFileSystem, ExchangeFilesOfTheUsersOwnPassTheirOwnersAndTheFoldersRights)
{
    const std::string command = Write("Check.inp", "X;1\n");
    const std::string flag = Write("beg-prn.fl", "");
    const ReadLockedFile file(command);
    const std::string folder = command.substr(0, command.find_last_of("\\/"));
    EXPECT_EQ(ErrorOf([&] { CheckExchangeTrust(folder, flag, file, ""); }), testing::NoError);
}

// A descriptor from its text form (SDDL), freed at the end of the test.
class Descriptor {
public:
    explicit Descriptor(const wchar_t* text)
    {
        EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &descriptor_, nullptr));
    }
    ~Descriptor() { LocalFree(descriptor_); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    const void* Get() const { return descriptor_; }
    const void* Owner() const
    {
        PSID owner = nullptr;
        BOOL defaulted = FALSE;
        GetSecurityDescriptorOwner(descriptor_, &owner, &defaulted);
        return owner;
    }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

struct FolderRights {
    const char* name;
    const wchar_t* descriptor;
    bool openToEveryone;
};

void PrintTo(const FolderRights& c, std::ostream* out) { *out << c.name; }

class ExchangeFolderRights : public ::testing::TestWithParam<FolderRights> {};

TEST_P(ExchangeFolderRights, AreJudgedByWhoMayWrite)
{
    const Descriptor descriptor(GetParam().descriptor);
    EXPECT_EQ(OpenToEveryoneForWriting(descriptor.Get()), GetParam().openToEveryone);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ExchangeFolderRights,
    ::testing::Values(FolderRights{"EveryoneFullControl", L"D:(A;;FA;;;WD)", true},
                      FolderRights{"AuthenticatedUsersMayAddFiles", L"D:(A;;0x2;;;AU)(A;;FA;;;SY)", true},
                      FolderRights{"UsersMayDeleteOthersFiles", L"D:(A;;0x40;;;BU)", true},
                      FolderRights{"UsersModify", L"D:(A;;0x1301bf;;;BU)", true},
                      FolderRights{"NoAccessListAtAll", L"O:SY", true},
                      FolderRights{"EveryoneReadsOwnerWrites", L"D:(A;;FRFX;;;WD)(A;;FA;;;OW)(A;;FA;;;SY)", false},
                      FolderRights{"UsersWriteOnlyInheritedBySubfolders", L"D:(A;OICIIO;FA;;;BU)(A;;FRFX;;;BU)", false},
                      FolderRights{"OneNamedAccountWrites", L"D:(A;;FA;;;S-1-5-21-1-2-3-1001)", false}),
    [](const ::testing::TestParamInfo<FolderRights>& c) { return std::string(c.param.name); });

struct Ownership {
    const char* name;
    const wchar_t* owner;
    const char* writerAccount;
    const char* refusal;
};

void PrintTo(const Ownership& c, std::ostream* out) { *out << c.name; }

class ExchangeFileOwner : public ::testing::TestWithParam<Ownership> {};

// The running user in these cases is the account S-1-5-21-1-2-3-1000, whichever account runs the test.
TEST_P(ExchangeFileOwner, IsTheUsersTheSystemsOrTheWriters)
{
    const Descriptor user(L"O:S-1-5-21-1-2-3-1000");
    const Descriptor file(GetParam().owner);
    EXPECT_EQ(OwnerRefusal("C:\\exchange\\Check.inp", file.Owner(), user.Owner(), GetParam().writerAccount),
              GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Owners, ExchangeFileOwner,
    ::testing::Values(
        Ownership{"TheUsersOwn", L"O:S-1-5-21-1-2-3-1000", "", ""},
        Ownership{"TheSystems", L"O:SY", "", ""},
        Ownership{"TheAdministrators", L"O:BA", "", ""},
        Ownership{"AnotherAccount", L"O:S-1-5-21-1-2-3-1001", "",
                  "Файл C:\\exchange\\Check.inp принадлежит пользователю S-1-5-21-1-2-3-1001: TALVEN выполняет файлы "
                  "обмена только своего пользователя или указанного в настройке WriterAccount"},
        Ownership{"EveryonesAsOwner", L"O:WD", "", "Файл C:\\exchange\\Check.inp принадлежит пользователю Everyone: "
                                                  "TALVEN выполняет файлы обмена только своего пользователя или "
                                                  "указанного в настройке WriterAccount"},
        Ownership{"TheWritersNamedAccount", L"O:S-1-5-21-1-2-3-1001", "S-1-5-21-1-2-3-1001", ""}),
    [](const ::testing::TestParamInfo<Ownership>& c) { return std::string(c.param.name); });

} // namespace
} // namespace talven
