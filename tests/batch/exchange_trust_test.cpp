// Who may hand TALVEN a batch: the folders on the way to the exchange folder, the folder itself and
// its two files, judged by owner, mode and access list (ACL); links, second names and files that are
// no files. Each rule is judged on real files, as the superuser (CI) and as a shop's user; what only
// the superuser can set up (a file of another account) is also judged on its status alone, so that a
// shop's user sees every rule run too.
#include "batch/sha256.h"
#include "exchange/exchange_trust.h"
#include "exchange/exchange_trust_posix.h"
#include "tests/batch/batch_test_support.h"

#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace talven {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

std::string OwnAccountName()
{
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : std::to_string(::geteuid());
}

std::string NameOfGroup(gid_t id)
{
    const group* entry = ::getgrgid(id);
    return entry ? entry->gr_name : std::to_string(id);
}

std::string GroupOf(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? NameOfGroup(status.st_gid) : "";
}

std::string ModeOf(const std::string& path)
{
    struct stat status {};
    char text[8] = "";
    if (::stat(path.c_str(), &status) == 0)
        std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    return text;
}

// "/x (владелец u, группа g, права 0775)", as the refusals describe a file.
std::string Described(const std::string& path)
{
    struct stat status {};
    ::stat(path.c_str(), &status);
    const passwd* owner = ::getpwuid(status.st_uid);
    return path + " (владелец " + (owner ? owner->pw_name : std::to_string(status.st_uid)) + ", группа " +
           NameOfGroup(status.st_gid) + ", права " + ModeOf(path) + ")";
}

bool AsRoot() { return ::geteuid() == 0; }

// An account that is neither root nor the one the test runs as.
uid_t AnotherAccount() { return ::geteuid() == Nobody ? 1 : Nobody; }

std::string NameOfAccount(uid_t id)
{
    const passwd* entry = ::getpwuid(id);
    return entry ? entry->pw_name : std::to_string(id);
}

// Gives the path an access list that lets the named user write, besides the owner; false where the
// file system keeps no access lists.
bool LetWriteByAcl(const std::string& path, uid_t user)
{
    struct Entry {
        std::uint16_t tag, rights;
        std::uint32_t id;
    };
    constexpr std::uint32_t Unnamed = 0xFFFFFFFF;
    const std::uint32_t version = 2;
    const Entry entries[] = {{0x01, 7, Unnamed}, {0x02, 7, user}, {0x04, 5, Unnamed}, {0x10, 7, Unnamed}, {0x20, 5, Unnamed}};
    std::string bytes(reinterpret_cast<const char*>(&version), sizeof version);
    bytes.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return ::setxattr(path.c_str(), "system.posix_acl_access", bytes.data(), bytes.size(), 0) == 0;
}

class ExchangeTrust : public testing::BatchTest {
protected:
    void TearDown() override
    {
        ::chmod(Root().c_str(), 0700);
        ::chmod(Folder().c_str(), 0700);
    }

    std::string ResultFile() const { return testing::ReadAll(PathOf(ResultFileName)); }
};

TEST_F(ExchangeTrust, FilesOfTheUsersOwnWriterRun)
{
    Drop("N;1\n");
    EXPECT_EQ(PollError(), "");
    EXPECT_EQ(ran.size(), 1u);
}

// The exchange folder's own rights. The sticky bit does not help: in a folder anyone may write, anyone
// may drop a command file of their own while none is there.
struct FolderMode {
    const char* name;
    mode_t mode;
    const char* whom; // to whom the refusal says the folder is open; "" when it runs
};

void PrintTo(const FolderMode& c, std::ostream* out) { *out << c.name; }

class ExchangeTrustFolder : public ExchangeTrust, public ::testing::WithParamInterface<FolderMode> {};

TEST_P(ExchangeTrustFolder, OnlyTrustedWritersMayWriteIt)
{
    Drop("N;1\n");
    ASSERT_EQ(::chmod(Folder().c_str(), GetParam().mode), 0);
    const std::string whom = GetParam().whom;
    const std::string group = GroupOf(Folder());
    const std::string refusal =
        whom.empty() ? ""
        : whom == "others"
            ? "Каталог обмена " + Described(Folder()) +
                  " доступен для записи всем пользователям: любой из них мог бы подложить или подменить файл команд "
                  "(исправьте: chmod o-w " + Folder() + ")"
            : "Каталог обмена " + Described(Folder()) + " доступен для записи группе " + group +
                  ": любой её участник мог бы подложить или подменить файл команд (исправьте: chmod g-w " + Folder() +
                  " или WriterGroup=" + group + " в настройках TALVEN, если это группа программы-писателя)";
    EXPECT_EQ(PollError(), refusal);
    EXPECT_EQ(ran.size(), whom.empty() ? 1u : 0u);
    EXPECT_TRUE(whom.empty() || DriverCalls().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ExchangeTrustFolder,
    ::testing::Values(FolderMode{"Everyone0777", 0777, "others"}, FolderMode{"OthersWrite0757", 0757, "others"},
                      FolderMode{"OthersWriteOnly0702", 0702, "others"}, FolderMode{"StickyEveryone01777", 01777, "others"},
                      FolderMode{"StickyOthersWrite01757", 01757, "others"}, FolderMode{"Group0775", 0775, "group"},
                      FolderMode{"GroupSetGid02770", 02770, "group"}, FolderMode{"Own0755", 0755, ""},
                      FolderMode{"Own0700", 0700, ""}, FolderMode{"OwnSticky01755", 01755, ""}),
    [](const ::testing::TestParamInfo<FolderMode>& c) { return std::string(c.param.name); });

TEST_F(ExchangeTrust, GroupWritableFolderRunsForTheGroupTheSettingNames)
{
    Drop("N;1\n");
    ASSERT_EQ(::chmod(Folder().c_str(), 02770), 0);
    options.writerGroup = GroupOf(Folder()) + "x";
    EXPECT_THAT(PollError(), HasSubstr("доступен для записи группе " + GroupOf(Folder()) + ":"));
    options.writerGroup = GroupOf(Folder());
    Drop("N;1\n"); // a batch refused is taken up again once its files change
    EXPECT_EQ(PollError(), "");
    EXPECT_EQ(ran.size(), 1u);
}

// The command file and the flag file: nobody else may rewrite them, whoever owns them.
struct FileMode {
    const char* name;
    const char* file;
    mode_t mode;
    bool groupNamed; // WriterGroup names the file's group
    const char* whom; // "others", "group", or "" when it runs
};

void PrintTo(const FileMode& c, std::ostream* out) { *out << c.name; }

class ExchangeTrustFileMode : public ExchangeTrust, public ::testing::WithParamInterface<FileMode> {};

TEST_P(ExchangeTrustFileMode, OnlyTrustedWritersMayWriteIt)
{
    Drop("I;1;-99\n");
    const std::string path = PathOf(GetParam().file);
    ASSERT_EQ(::chmod(path.c_str(), GetParam().mode), 0);
    const std::string group = GroupOf(path);
    if (GetParam().groupNamed)
        options.writerGroup = group;
    const std::string whom = GetParam().whom;
    const std::string refusal =
        whom.empty() ? ""
        : whom == "others"
            ? "Файл " + Described(path) +
                  " доступен для записи всем пользователям: любой из них мог бы изменить команды (исправьте: chmod "
                  "o-w " + path + "; программе-писателю нужна umask, которая не даёт этого права)"
            : "Файл " + Described(path) + " доступен для записи группе " + group +
                  ": любой её участник мог бы изменить команды (исправьте: chmod g-w " + path + " или WriterGroup=" +
                  group + " в настройках TALVEN, если это группа программы-писателя; программе-писателю нужна umask, "
                          "которая не даёт этого права)";
    EXPECT_EQ(PollError(), refusal);
    EXPECT_EQ(ran.size(), whom.empty() ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ExchangeTrustFileMode,
    ::testing::Values(FileMode{"CommandFileGroupWritable", CommandFileName, 0664, false, "group"},
                      FileMode{"CommandFileGroupWritableForTheNamedGroup", CommandFileName, 0664, true, ""},
                      FileMode{"CommandFileOthersWritable", CommandFileName, 0646, true, "others"},
                      FileMode{"CommandFileOwnOnly", CommandFileName, 0600, false, ""},
                      FileMode{"FlagFileGroupWritable", FlagFileName, 0620, false, "group"},
                      FileMode{"FlagFileOthersWritable", FlagFileName, 0666, false, "others"},
                      FileMode{"FlagFileGroupWritableForTheNamedGroup", FlagFileName, 0660, true, ""}),
    [](const ::testing::TestParamInfo<FileMode>& c) { return std::string(c.param.name); });

// The folder that holds the exchange folder: whoever may change it could put a folder of their own in
// the exchange folder's place. A sticky folder of root's (/tmp) keeps the user's folder in it.
struct AncestorMode {
    const char* name;
    mode_t mode;
    bool refused;       // as a shop's user, whose folder it is
    bool refusedAsRoot; // as the superuser, whose it then is
};

void PrintTo(const AncestorMode& c, std::ostream* out) { *out << c.name; }

class ExchangeTrustAncestor : public ExchangeTrust, public ::testing::WithParamInterface<AncestorMode> {};

TEST_P(ExchangeTrustAncestor, NobodyElseMayChangeIt)
{
    Drop("N;1\n");
    ASSERT_EQ(::chmod(Root().c_str(), GetParam().mode), 0);
    const bool refused = AsRoot() ? GetParam().refusedAsRoot : GetParam().refused;
    if (refused)
        EXPECT_THAT(PollError(), StartsWith("Каталог " + Described(Root()) + " на пути к каталогу обмена доступен для записи "));
    else
        EXPECT_EQ(PollError(), "");
    EXPECT_EQ(ran.size(), refused ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ExchangeTrustAncestor,
    ::testing::Values(AncestorMode{"Everyone0777", 0777, true, true}, AncestorMode{"OthersWrite0703", 0703, true, true},
                      AncestorMode{"Group0770", 0770, true, true}, AncestorMode{"Sticky01777", 01777, true, false},
                      AncestorMode{"Own0755", 0755, false, false}, AncestorMode{"Own0711", 0711, false, false}),
    [](const ::testing::TestParamInfo<AncestorMode>& c) { return std::string(c.param.name); });

TEST_F(ExchangeTrust, GroupWritableAncestorIsTrustedForTheNamedGroup)
{
    Drop("N;1\n");
    ASSERT_EQ(::chmod(Root().c_str(), 0770), 0);
    options.writerGroup = GroupOf(Root());
    EXPECT_EQ(PollError(), "");
}

// A link on the way, in a folder nobody else may change, is followed; where it leads is checked as any
// other way would be.
TEST_F(ExchangeTrust, LinkOnTheWayIsFollowedAndWhereItLeadsIsChecked)
{
    const std::string elsewhere = Root() + "/elsewhere";
    std::filesystem::create_directories(elsewhere + "/exchange");
    ASSERT_EQ(::symlink("elsewhere", (Root() + "/way").c_str()), 0);
    const std::string folder = Root() + "/way/exchange";
    std::ofstream(folder + "/" + CommandFileName) << "N;1\n";
    std::ofstream(folder + "/" + FlagFileName) << "";
    const auto poll = [&] {
        try {
            PollExchangeFolder(state, folder, [&](const std::string& line) { ran.push_back(line); }, options);
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    EXPECT_EQ(poll(), "");
    EXPECT_EQ(ran.size(), 1u);

    ASSERT_EQ(::chmod(elsewhere.c_str(), 0777), 0);
    std::ofstream(folder + "/" + FlagFileName) << "";
    EXPECT_THAT(poll(), StartsWith("Каталог " + Described(elsewhere) + " на пути к каталогу обмена"));
    EXPECT_EQ(ran.size(), 1u);
    ::chmod(elsewhere.c_str(), 0700);
}

// An access list can let another write what the mode shows closed.
struct AclCase {
    const char* name;
    bool onFolder; // else on the command file
    bool writerNamed; // WriterAccount names the user the list lets write
};

void PrintTo(const AclCase& c, std::ostream* out) { *out << c.name; }

class ExchangeTrustAcl : public ExchangeTrust, public ::testing::WithParamInterface<AclCase> {};

TEST_P(ExchangeTrustAcl, AnotherAccountThatMayWriteByTheListIsRefused)
{
    Drop("N;1\n");
    const std::string path = GetParam().onFolder ? Folder() : PathOf(CommandFileName);
    if (!LetWriteByAcl(path, AnotherAccount()))
        GTEST_SKIP() << "this file system keeps no access lists: " << std::strerror(errno);
    const std::string other = NameOfAccount(AnotherAccount());
    if (GetParam().writerNamed)
        options.writerAccount = other;
    const std::string refusal = GetParam().writerNamed ? ""
                                : GetParam().onFolder
                                    ? "Каталог обмена " + Described(path) +
                                          " доступен для записи пользователю " + other +
                                          " по списку доступа (ACL): он мог бы подложить или подменить файл команд "
                                          "(исправьте: setfacl -x u:" + other + " " + path + ")"
                                    : "Файл " + Described(path) +
                                          " доступен для записи пользователю " + other +
                                          " по списку доступа (ACL): он мог бы изменить команды (исправьте: setfacl -x "
                                          "u:" + other + " " + path +
                                          "; программе-писателю нужна umask, которая не даёт этого права)";
    EXPECT_EQ(PollError(), refusal);
    EXPECT_EQ(ran.size(), refusal.empty() ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Lists, ExchangeTrustAcl,
                         ::testing::Values(AclCase{"OnTheFolder", true, false}, AclCase{"OnTheCommandFile", false, false},
                                           AclCase{"OnTheFolderForTheWriter", true, true}),
                         [](const ::testing::TestParamInfo<AclCase>& c) { return std::string(c.param.name); });

// Files and folders of another account, as only the superuser can make them here.
struct OwnerCase {
    const char* name;
    const char* file; // the exchange file, "" for the folder, ".." for the folder above it
};

void PrintTo(const OwnerCase& c, std::ostream* out) { *out << c.name; }

class ExchangeTrustOwner : public ExchangeTrust, public ::testing::WithParamInterface<OwnerCase> {
protected:
    std::string Path() const
    {
        const std::string file = GetParam().file;
        return file.empty() ? Folder() : file == ".." ? Root() : PathOf(file);
    }
    void SetUp() override
    {
        ExchangeTrust::SetUp();
        if (!AsRoot())
            GTEST_SKIP() << "only the superuser can give a file to another account; judged by its status below";
        Drop("N;1\n");
        ASSERT_EQ(::chown(Path().c_str(), Nobody, NoGroup), 0);
    }
};

TEST_P(ExchangeTrustOwner, IsRefusedNamingItsOwner)
{
    const std::string file = GetParam().file;
    const std::string refusal = PollError();
    if (file.empty())
        EXPECT_THAT(refusal, StartsWith("Каталог обмена " + Folder() + " принадлежит пользователю nobody (права "));
    else if (file == "..")
        EXPECT_THAT(refusal, StartsWith("Каталог " + Root() + " на пути к каталогу обмена принадлежит пользователю nobody"));
    else
        EXPECT_EQ(refusal, "Файл " + Path() + " принадлежит пользователю nobody (права " + ModeOf(Path()) +
                               "): TALVEN выполняет файлы обмена только своего пользователя или указанного в настройке "
                               "WriterAccount");
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(DriverCalls().empty());
}

// The writer's account may own the folder and the files, never a folder above them.
TEST_P(ExchangeTrustOwner, TheWritersNamedAccountIsLetThroughButNotAbove)
{
    options.writerAccount = "nobody";
    if (std::string(GetParam().file) == "..")
        EXPECT_THAT(PollError(), HasSubstr("принадлежит пользователю nobody"));
    else
        EXPECT_EQ(PollError(), "");
}

INSTANTIATE_TEST_SUITE_P(Files, ExchangeTrustOwner,
                         ::testing::Values(OwnerCase{"CommandFile", CommandFileName}, OwnerCase{"FlagFile", FlagFileName},
                                           OwnerCase{"Folder", ""}, OwnerCase{"FolderAbove", ".."}),
                         [](const ::testing::TestParamInfo<OwnerCase>& c) { return std::string(c.param.name); });

// The same judgements on a status alone: what a shop's user cannot set up on real files.
enum class Kind { Ancestor, Folder, File };

struct StatusCase {
    const char* name;
    Kind kind;
    uid_t owner;
    mode_t mode;
    const char* account;
    const char* group;
    const char* refusal; // the start of the refusal, "" when let through
};

void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

class ExchangeTrustStatus : public ::testing::TestWithParam<StatusCase> {};

constexpr uid_t Own = 4242;

TEST_P(ExchangeTrustStatus, IsJudgedByOwnerAndRights)
{
    const StatusCase& c = GetParam();
    WriteAccess access;
    access.status.st_uid = c.owner;
    access.status.st_gid = NoGroup;
    access.status.st_mode = c.mode;
    access.status.st_nlink = 1;
    access.groupWrites = (c.mode & S_IWGRP) != 0;
    const ExchangeWriters writers{Own, c.account, c.group};
    const std::string refusal = c.kind == Kind::Ancestor ? AncestorRefusal("/srv", access, writers)
                                : c.kind == Kind::Folder ? FolderRefusal("/srv/obmen", access, writers)
                                                         : FileRefusal("/srv/obmen/Check.inp", access, writers);
    if (*c.refusal)
        EXPECT_THAT(refusal, StartsWith(c.refusal));
    else
        EXPECT_EQ(refusal, "");
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, ExchangeTrustStatus,
    ::testing::Values(
        StatusCase{"FileOfAnotherAccount", Kind::File, Nobody, S_IFREG | 0644, "", "",
                   "Файл /srv/obmen/Check.inp принадлежит пользователю nobody (права 0644): TALVEN выполняет"},
        StatusCase{"FileOfTheWritersAccount", Kind::File, Nobody, S_IFREG | 0644, "nobody", "", ""},
        StatusCase{"FileOfTheUser", Kind::File, Own, S_IFREG | 0644, "", "", ""},
        StatusCase{"FileOfRoot", Kind::File, 0, S_IFREG | 0644, "", "", ""},
        StatusCase{"FileOfTheWriterGroupWritable", Kind::File, Nobody, S_IFREG | 0664, "nobody", "nogroup", ""},
        StatusCase{"FileOfTheWriterOthersWritable", Kind::File, Nobody, S_IFREG | 0646, "nobody", "nogroup",
                   "Файл /srv/obmen/Check.inp (владелец nobody, группа nogroup, права 0646) доступен для записи всем"},
        StatusCase{"FolderOfAnotherAccount", Kind::Folder, Nobody, S_IFDIR | 0755, "", "",
                   "Каталог обмена /srv/obmen принадлежит пользователю nobody (права 0755)"},
        StatusCase{"FolderOfTheWritersAccount", Kind::Folder, Nobody, S_IFDIR | 0755, "nobody", "", ""},
        StatusCase{"FolderOfTheWriterForItsGroup", Kind::Folder, Nobody, S_IFDIR | 02775, "nobody", "nogroup", ""},
        StatusCase{"FolderOfTheWriterForAnotherGroup", Kind::Folder, Nobody, S_IFDIR | 02775, "nobody", "shop",
                   "Каталог обмена /srv/obmen (владелец nobody, группа nogroup, права 2775) доступен для записи группе nogroup"},
        StatusCase{"AncestorOfAnotherAccount", Kind::Ancestor, Nobody, S_IFDIR | 0755, "nobody", "",
                   "Каталог /srv на пути к каталогу обмена принадлежит пользователю nobody (права 0755)"},
        StatusCase{"AncestorOfRootSticky", Kind::Ancestor, 0, S_IFDIR | 01777, "", "", ""},
        StatusCase{"AncestorOfTheUserSticky", Kind::Ancestor, Own, S_IFDIR | 01777, "", "",
                   "Каталог /srv (владелец 4242, группа nogroup, права 1777) на пути к каталогу обмена доступен для "
                   "записи всем пользователям"},
        StatusCase{"AncestorOfRootForTheWriterGroup", Kind::Ancestor, 0, S_IFDIR | 0775, "", "nogroup", ""}),
    [](const ::testing::TestParamInfo<StatusCase>& c) { return std::string(c.param.name); });

// What another user with write access to the folder plants: a name that leads to a file of the
// user's own (a secret, or the user's last command file), which TALVEN must neither run nor hash.
struct Planted {
    const char* name;
    const char* file;
    void (*plant)(const std::string& target, const std::string& path);
    const char* refusal; // "link", "second name", or "" for what is no file at all and so no announcement
};

void PrintTo(const Planted& c, std::ostream* out) { *out << c.name; }

class ExchangeTrustPlanted : public ExchangeTrust, public ::testing::WithParamInterface<Planted> {};

TEST_P(ExchangeTrustPlanted, IsRefusedNamingItWithNothingRunAndNoHashWritten)
{
    const std::string secret = "[General]\nReportAccessCode=123456\nN;1\n";
    const std::string target = Write("secret.ini", secret);
    Drop("N;1\n");
    options.writeResultFile = true;
    const std::string path = PathOf(GetParam().file);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    GetParam().plant(target, path);

    const std::string refusal = GetParam().refusal;
    const std::string expected =
        refusal == "link" ? "Файл " + path + " является символической ссылкой: TALVEN не открывает файлы обмена по ссылкам"
        : refusal == "second name"
            ? "Файл " + path + " имеет ещё одно имя (жёсткую ссылку): TALVEN не выполняет файлы обмена, которые могли "
                               "попасть в каталог из другого места"
            : "";
    EXPECT_EQ(PollError(), expected);
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(DriverCalls().empty());
    EXPECT_EQ(ResultFile().find(Sha256Hex(secret)), std::string::npos);
    EXPECT_EQ(ResultFile().find(Sha256Hex("N;1\n")), std::string::npos);
}

void SymbolicLink(const std::string& target, const std::string& path) { ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0); }
void HardLink(const std::string& target, const std::string& path) { ASSERT_EQ(::link(target.c_str(), path.c_str()), 0); }
void Fifo(const std::string&, const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }
void Directory(const std::string&, const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); }

INSTANTIATE_TEST_SUITE_P(
    Names, ExchangeTrustPlanted,
    ::testing::Values(Planted{"CommandFileLinkedToASecret", CommandFileName, SymbolicLink, "link"},
                      Planted{"FlagFileLinkedToAFileOfTheUser", FlagFileName, SymbolicLink, "link"},
                      Planted{"CommandFileHardLinkedToASecret", CommandFileName, HardLink, "second name"},
                      Planted{"FlagFileHardLinked", FlagFileName, HardLink, "second name"},
                      Planted{"CommandFileAFifo", CommandFileName, Fifo, ""},
                      Planted{"FlagFileAFifo", FlagFileName, Fifo, ""},
                      Planted{"CommandFileAFolder", CommandFileName, Directory, ""}),
    [](const ::testing::TestParamInfo<Planted>& c) { return std::string(c.param.name); });

TEST_F(ExchangeTrust, FolderReachedThroughALinkIsRefusedNamingIt)
{
    Drop("N;1\n");
    const std::string link = Folder() + ".link";
    ASSERT_EQ(::symlink(Folder().c_str(), link.c_str()), 0);
    const ReadLockedFile command(PathOf(CommandFileName));
    EXPECT_EQ(testing::ErrorOf([&] { CheckExchangeTrust(link, link + "/" + FlagFileName, command, "", ""); }),
              "Каталог обмена " + link + " является символической ссылкой: укажите в TALVEN сам каталог, а не ссылку на него");
    ::unlink(link.c_str());
}

// The check is made on the file that was opened: a file another could rewrite, opened, then the name
// pointed at a sound file, is still refused.
TEST_F(ExchangeTrust, TheOpenedFileIsCheckedNotTheName)
{
    Drop("N;1\n");
    const std::string path = PathOf(CommandFileName);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    const ReadLockedFile command(path);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    Write(CommandFileName, "N;1\n");
    EXPECT_THAT(testing::ErrorOf([&] { CheckExchangeTrust(Folder(), PathOf(FlagFileName), command, "", ""); }),
                StartsWith("Файл " + path + " (владелец " + OwnAccountName()));
}

// The copy the batch runs is read from the open file: one that no longer lies in the checked folder
// is no batch of that folder's.
TEST_F(ExchangeTrust, AnOpenFileNoLongerInTheFolderIsRefused)
{
    Drop("N;1\n");
    const std::string path = PathOf(CommandFileName);
    const ReadLockedFile command(path);
    ASSERT_EQ(::rename(path.c_str(), (Root() + "/moved").c_str()), 0);
    Write(CommandFileName, "N;1\n");
    EXPECT_EQ(testing::ErrorOf([&] { CheckExchangeTrust(Folder(), PathOf(FlagFileName), command, "", ""); }),
              "Файл " + path + " сменился, пока TALVEN проверял каталог обмена " + Folder() +
                  ": пакет будет взят заново, когда файл перестанет меняться");
}

// A FIFO put in the command file's place after the poll saw a file would block a plain open for ever.
TEST_F(ExchangeTrust, FifoInTheCommandFilesPlaceOpensAtOnceAndIsRefused)
{
    Write(FlagFileName, "");
    const std::string path = PathOf(CommandFileName);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const ReadLockedFile file(path);
    EXPECT_EQ(testing::ErrorOf([&] { CheckExchangeTrust(Folder(), PathOf(FlagFileName), file, "", ""); }),
              "Файл " + path + " не является обычным файлом");
}

} // namespace
} // namespace talven
