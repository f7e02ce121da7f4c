#include "base/file_system.h"
#include "exchange/command_file.h"
#include "exchange/exchange_trust.h"
#include "exchange/exchange_trust_win32.h"
#include "tests/support/error_of.h"
#include "tests/windows/temp_folder_win32.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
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
    EXPECT_EQ(ErrorOf([&] { CheckExchangeTrust(folder, flag, file, "", ""); }), testing::NoError);
}

// Gives the folder an access list that lets Everyone do everything, as a folder made by hand directly
// under the drive's root inherits one that lets every user write; Wine keeps such a list as the folder's Unix mode and
// reports it back.
void LetEveryoneWrite(const std::string& folder)
{
    PSECURITY_DESCRIPTOR everyone = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;OICI;FA;;;WD)", SDDL_REVISION_1, &everyone,
                                                                     nullptr));
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL list = nullptr;
    EXPECT_TRUE(GetSecurityDescriptorDacl(everyone, &present, &list, &defaulted));
    std::wstring wide = Wide(folder);
    EXPECT_EQ(SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, list, nullptr),
              static_cast<DWORD>(ERROR_SUCCESS));
    LocalFree(everyone);
}

TEST_F(WindowsFileSystem, ExchangeFolderThatEveryoneMayWriteIsRefusedWithTheIcaclsThatMendIt)
{
    const std::string command = Write("Check.inp", "X;1\n");
    const std::string flag = Write("beg-prn.fl", "");
    const std::string folder = command.substr(0, command.find_last_of("\\/"));
    LetEveryoneWrite(folder);
    const ReadLockedFile file(command);
    const std::string refusal = ErrorOf([&] { CheckExchangeTrust(folder, flag, file, "", ""); });
    EXPECT_THAT(refusal, StartsWith("Каталог обмена " + folder + " (владелец "));
    EXPECT_THAT(refusal, ::testing::HasSubstr(") доступен для записи учётной записи Everyone (права "));
    EXPECT_THAT(refusal, ::testing::HasSubstr("(исправьте: icacls \"" + folder +
                                              "\" /inheritance:r /grant:r \"*S-1-5-18:(OI)(CI)F\" "
                                              "\"*S-1-5-32-544:(OI)(CI)F\" \""));
}

// Whoever may remove what the folder above holds could put a folder of their own in the exchange
// folder's place.
TEST_F(WindowsFileSystem, ExchangeFolderInAFolderEveryoneMayChangeIsRefused)
{
    const std::string above = PathOf("shop");
    const std::string folder = above + "\\obmen";
    std::filesystem::create_directories(Wide(folder));
    std::ofstream(std::filesystem::path(Wide(folder + "\\Check.inp"))) << "X;1\n";
    std::ofstream(std::filesystem::path(Wide(folder + "\\beg-prn.fl")));
    const ReadLockedFile file(folder + "\\Check.inp");
    EXPECT_EQ(ErrorOf([&] { CheckExchangeTrust(folder, folder + "\\beg-prn.fl", file, "", ""); }), testing::NoError);
    LetEveryoneWrite(above);
    EXPECT_THAT(ErrorOf([&] { CheckExchangeTrust(folder, folder + "\\beg-prn.fl", file, "", ""); }),
                StartsWith("Каталог " + above + " (владелец "));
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

// The running user in these cases is the account S-1-5-21-1-2-3-1000, whichever account runs the test;
// S-1-5-21-1-2-3-1001 is another account, S-1-5-21-1-2-3-2000 a group. Neither has a name here, so
// the settings name them by their SIDs.
constexpr const wchar_t* User = L"O:S-1-5-21-1-2-3-1000";

enum class Kind { Ancestor, Folder, File };

struct Rights {
    const char* name;
    Kind kind;
    const wchar_t* descriptor;
    const char* writerAccount;
    const char* writerGroup;
    const char* refusal; // how the refusal begins; "" when let through
};

void PrintTo(const Rights& c, std::ostream* out) { *out << c.name; }

class ExchangeRights : public ::testing::TestWithParam<Rights> {};

TEST_P(ExchangeRights, AreJudgedByOwnerAndWhoMayWrite)
{
    const Descriptor user(User);
    const Descriptor descriptor(GetParam().descriptor);
    const TrustedWriters writers{user.Owner(), GetParam().writerAccount, GetParam().writerGroup};
    const std::string refusal = GetParam().kind == Kind::Ancestor ? AncestorRefusal("C:\\shop", descriptor.Get(), writers)
                                : GetParam().kind == Kind::Folder ? FolderRefusal("C:\\shop\\obmen", descriptor.Get(), writers)
                                                                  : FileRefusal("C:\\shop\\obmen\\Check.inp", descriptor.Get(), writers);
    if (*GetParam().refusal)
        EXPECT_THAT(refusal, StartsWith(GetParam().refusal));
    else
        EXPECT_EQ(refusal, "");
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ExchangeRights,
    ::testing::Values(
        Rights{"FolderEveryoneFullControl", Kind::Folder, L"O:S-1-5-21-1-2-3-1000D:(A;;FA;;;WD)", "", "",
               "Каталог обмена C:\\shop\\obmen (владелец S-1-5-21-1-2-3-1000) доступен для записи учётной записи "
               "Everyone (права 0x001F01FF): любой, кто ею пользуется, мог бы подложить или подменить файл команд "
               "(исправьте: icacls \"C:\\shop\\obmen\" /inheritance:r /grant:r \"*S-1-5-18:(OI)(CI)F\" "
               "\"*S-1-5-32-544:(OI)(CI)F\" \"S-1-5-21-1-2-3-1000:(OI)(CI)M\" && icacls \"C:\\shop\\obmen\" /remove:g "
               "*S-1-1-0)"},
        Rights{"FolderUsersModifyInherited", Kind::Folder, L"O:BAD:(A;ID;0x1301bf;;;BU)", "", "",
               "Каталог обмена C:\\shop\\obmen (владелец Administrators) доступен для записи учётной записи Users (права "
               "0x001301BF): любой, кто ею пользуется, мог бы подложить или подменить файл команд (исправьте: icacls "
               "\"C:\\shop\\obmen\" /inheritance:r /grant:r \"*S-1-5-18:(OI)(CI)F\" \"*S-1-5-32-544:(OI)(CI)F\" "
               "\"S-1-5-21-1-2-3-1000:(OI)(CI)M\")"},
        Rights{"FolderAuthenticatedUsersMayAddFiles", Kind::Folder, L"O:SYD:(A;;0x2;;;AU)(A;;FA;;;SY)", "", "",
               "Каталог обмена C:\\shop\\obmen (владелец SYSTEM) доступен для записи учётной записи Authenticated Users"},
        Rights{"FolderUsersMayDeleteOthersFiles", Kind::Folder, L"O:SYD:(A;;0x40;;;BU)", "", "",
               "Каталог обмена C:\\shop\\obmen (владелец SYSTEM) доступен для записи учётной записи Users (права 0x00000040)"},
        Rights{"FolderWithoutAnAccessList", Kind::Folder, L"O:SY", "", "",
               "Каталог обмена C:\\shop\\obmen (владелец SYSTEM) доступен для записи учётной записи Everyone"},
        Rights{"FolderAnotherAccountWrites", Kind::Folder, L"O:SYD:(A;;FA;;;S-1-5-21-1-2-3-1001)(A;;FA;;;SY)", "", "",
               "Каталог обмена C:\\shop\\obmen (владелец SYSTEM) доступен для записи учётной записи S-1-5-21-1-2-3-1001"},
        Rights{"FolderTheWriterAccountWrites", Kind::Folder, L"O:SYD:(A;;FA;;;S-1-5-21-1-2-3-1001)",
               "S-1-5-21-1-2-3-1001", "", ""},
        Rights{"FolderAGroupWrites", Kind::Folder, L"O:SYD:(A;;0x1301bf;;;S-1-5-21-1-2-3-2000)", "", "",
               "Каталог обмена C:\\shop\\obmen (владелец SYSTEM) доступен для записи учётной записи S-1-5-21-1-2-3-2000"},
        Rights{"FolderTheWriterGroupWrites", Kind::Folder, L"O:SYD:(A;;0x1301bf;;;S-1-5-21-1-2-3-2000)", "",
               "S-1-5-21-1-2-3-2000", ""},
        Rights{"FolderEveryoneEvenWhenNamedTheWriterGroup", Kind::Folder, L"O:SYD:(A;;FA;;;WD)", "", "Everyone",
               "Каталог обмена C:\\shop\\obmen (владелец SYSTEM) доступен для записи учётной записи Everyone"},
        Rights{"FolderEveryoneReadsOwnerWrites", Kind::Folder,
               L"O:S-1-5-21-1-2-3-1000D:(A;;FRFX;;;WD)(A;;FA;;;OW)(A;;FA;;;SY)(A;;FA;;;BA)", "", "", ""},
        Rights{"FolderTheUsersAsTheIcaclsLeaveIt", Kind::Folder,
               L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;S-1-5-21-1-2-3-1000)", "", "", ""},
        Rights{"FolderUsersWriteOnlyInheritedBySubfolders", Kind::Folder,
               L"O:SYD:(A;OICIIO;FA;;;BU)(A;;FRFX;;;BU)(A;OICIIO;FA;;;CO)", "", "", ""},
        Rights{"FolderOfAnotherAccount", Kind::Folder, L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;SY)", "", "",
               "Каталог обмена C:\\shop\\obmen принадлежит пользователю S-1-5-21-1-2-3-1001: TALVEN принимает каталог "
               "обмена только своего пользователя, системы, администраторов или пользователя из настройки "
               "WriterAccount (исправьте: icacls \"C:\\shop\\obmen\" /setowner \"S-1-5-21-1-2-3-1000\")"},
        Rights{"FolderOfTheWriterAccount", Kind::Folder, L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;S-1-5-21-1-2-3-1001)",
               "S-1-5-21-1-2-3-1001", "", ""},
        Rights{"DriveRootAsWindowsLeavesIt", Kind::Ancestor,
               L"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"
               L"(A;OICI;0x1200a9;;;BU)(A;CIIO;GA;;;CO)(A;OICIIO;SDGXGWGR;;;AU)(A;;LC;;;AU)",
               "", "", ""},
        Rights{"AncestorUsersMayDeleteWhatItHolds", Kind::Ancestor, L"O:SYD:(A;;0x40;;;BU)(A;;FA;;;SY)", "", "",
               "Каталог C:\\shop (владелец SYSTEM) на пути к каталогу обмена позволяет учётной записи Users (права "
               "0x00000040) удалять и переименовывать то, что в нём лежит: она могла бы подменить каталог обмена "
               "(исправьте: icacls \"C:\\shop\" /remove:g *S-1-5-32-545)"},
        Rights{"AncestorUsersMayAddFoldersOnly", Kind::Ancestor, L"O:SYD:(A;;0x6;;;BU)(A;;FA;;;SY)", "", "", ""},
        Rights{"AncestorOfTheWriterAccount", Kind::Ancestor, L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;SY)",
               "S-1-5-21-1-2-3-1001", "",
               "Каталог C:\\shop на пути к каталогу обмена принадлежит пользователю S-1-5-21-1-2-3-1001: его владелец "
               "мог бы подменить каталог обмена"},
        Rights{"FileOfTheUser", Kind::File, L"O:S-1-5-21-1-2-3-1000D:(A;;FA;;;S-1-5-21-1-2-3-1000)(A;;FA;;;SY)", "", "", ""},
        Rights{"FileOfTheSystem", Kind::File, L"O:SYD:(A;;FA;;;SY)", "", "", ""},
        Rights{"FileOfTheAdministrators", Kind::File, L"O:BAD:(A;;FA;;;BA)", "", "", ""},
        Rights{"FileOfAnotherAccount", Kind::File, L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;SY)", "", "",
               "Файл C:\\shop\\obmen\\Check.inp принадлежит пользователю S-1-5-21-1-2-3-1001: TALVEN выполняет файлы "
               "обмена только своего пользователя или указанного в настройке WriterAccount"},
        Rights{"FileOwnedByEveryone", Kind::File, L"O:WDD:(A;;FA;;;SY)", "", "",
               "Файл C:\\shop\\obmen\\Check.inp принадлежит пользователю Everyone: TALVEN выполняет файлы обмена только "
               "своего пользователя или указанного в настройке WriterAccount"},
        Rights{"FileOfTheWritersNamedAccount", Kind::File,
               L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;S-1-5-21-1-2-3-1001)", "S-1-5-21-1-2-3-1001", "", ""},
        Rights{"FileEveryoneMayWrite", Kind::File, L"O:S-1-5-21-1-2-3-1000D:(A;ID;0x1301bf;;;WD)", "", "",
               "Файл C:\\shop\\obmen\\Check.inp (владелец S-1-5-21-1-2-3-1000) доступен для записи учётной записи "
               "Everyone (права 0x001301BF): любой, кто ею пользуется, мог бы изменить команды (исправьте права "
               "каталога обмена: icacls \"C:\\shop\\obmen\" /inheritance:r /grant:r \"*S-1-5-18:(OI)(CI)F\" "
               "\"*S-1-5-32-544:(OI)(CI)F\" \"S-1-5-21-1-2-3-1000:(OI)(CI)M\"; затем icacls "
               "\"C:\\shop\\obmen\\Check.inp\" /reset)"}),
    [](const ::testing::TestParamInfo<Rights>& c) { return std::string(c.param.name); });

} // namespace
} // namespace talven
