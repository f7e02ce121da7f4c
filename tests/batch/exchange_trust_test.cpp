// Exchange files of another user, files reached through a link, and an exchange folder anyone may
// write are refused before a line runs; the account the shop names for its writer is let through.
// Each case runs as the superuser (CI) and as a shop's user: a second account is "nobody" for the
// superuser, and for a shop's user the check is told that TALVEN runs as an account other than its own.
#include "batch/sha256.h"
#include "exchange/exchange_trust.h"
#include "tests/batch/batch_test_support.h"
#include "tests/support/error_of.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talven {
namespace {

constexpr uid_t Nobody = 65534;

std::string OwnAccountName()
{
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : std::to_string(::geteuid());
}

std::string OwnerMessage(const std::string& path, const std::string& owner)
{
    return "Файл " + path + " принадлежит пользователю " + owner +
           ": TALVEN выполняет файлы обмена только своего пользователя или указанного в настройке WriterAccount";
}

class ExchangeTrust : public testing::BatchTest {
protected:
    void TearDown() override { ::chmod(Folder().c_str(), 0700); }

    // The named exchange file as another account's: the superuser gives it to "nobody"; a shop's
    // user keeps it and the check runs as if TALVEN were another account. Gives back the owner's name
    // as the message names it, and the refusal the check raised ("" when it let the batch through).
    std::pair<std::string, std::string> CheckedAsAnotherUsersFile(const std::string& name)
    {
        if (::geteuid() == 0) {
            EXPECT_EQ(::chown(PathOf(name).c_str(), Nobody, Nobody), 0);
            return {"nobody", PollError()};
        }
        // Every file of the user's is another's then: the flag file, checked first, goes when the
        // command file's own check is meant (a flag file gone since it was seen is no refusal).
        if (name == CommandFileName) {
            EXPECT_EQ(::unlink(PathOf(FlagFileName).c_str()), 0);
        }
        const ReadLockedFile command(PathOf(CommandFileName));
        const std::string refusal = testing::ErrorOf([&] {
            CheckExchangeTrust(Folder(), PathOf(FlagFileName), command, options.writerAccount,
                               static_cast<std::uint32_t>(::geteuid()) + 1);
        });
        return {OwnAccountName(), refusal == testing::ErrorOf([] {}) ? "" : refusal};
    }

    std::string ResultFile() const { return testing::ReadAll(PathOf(ResultFileName)); }
};

TEST_F(ExchangeTrust, FilesOfTheUsersOwnWriterRun)
{
    Drop("N;1\n");
    EXPECT_EQ(PollError(), "");
    EXPECT_EQ(ran.size(), 1u);
}

struct OwnerCase {
    const char* name;
    const char* file;
};

void PrintTo(const OwnerCase& c, std::ostream* out) { *out << c.name; }

class ExchangeTrustOwner : public ExchangeTrust, public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(ExchangeTrustOwner, FileOfAnotherUserIsRefusedNamingItsOwner)
{
    Drop("N;1\n");
    const auto [owner, refusal] = CheckedAsAnotherUsersFile(GetParam().file);
    EXPECT_EQ(refusal, OwnerMessage(PathOf(GetParam().file), owner));
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(DriverCalls().empty());
}

TEST_P(ExchangeTrustOwner, TheWritersNamedAccountIsLetThrough)
{
    Drop("N;1\n");
    options.writerAccount = ::geteuid() == 0 ? "nobody" : OwnAccountName();
    EXPECT_EQ(CheckedAsAnotherUsersFile(GetParam().file).second, "");
}

INSTANTIATE_TEST_SUITE_P(Files, ExchangeTrustOwner,
                         ::testing::Values(OwnerCase{"CommandFile", CommandFileName}, OwnerCase{"FlagFile", FlagFileName}),
                         [](const ::testing::TestParamInfo<OwnerCase>& c) { return std::string(c.param.name); });

struct FolderMode {
    const char* name;
    mode_t mode;
    bool refused;
};

void PrintTo(const FolderMode& c, std::ostream* out) { *out << c.name; }

class ExchangeTrustFolder : public ExchangeTrust, public ::testing::WithParamInterface<FolderMode> {};

TEST_P(ExchangeTrustFolder, OthersMayWriteOnlyWhenSticky)
{
    Drop("N;1\n");
    ASSERT_EQ(::chmod(Folder().c_str(), GetParam().mode), 0);
    EXPECT_EQ(PollError(), GetParam().refused ? "Каталог обмена " + Folder() +
                                                    " доступен для записи всем пользователям: любой из них мог бы "
                                                    "подменить файл команд"
                                              : "");
    EXPECT_EQ(ran.size(), GetParam().refused ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ExchangeTrustFolder,
    ::testing::Values(FolderMode{"Everyone0777", 0777, true}, FolderMode{"OthersWrite0757", 0757, true},
                      FolderMode{"OthersWriteOnly0702", 0702, true}, FolderMode{"Group0775", 0775, false},
                      FolderMode{"Own0755", 0755, false}, FolderMode{"StickyEveryone01777", 01777, false},
                      FolderMode{"StickyOthersWrite01757", 01757, false}),
    [](const ::testing::TestParamInfo<FolderMode>& c) { return std::string(c.param.name); });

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
    EXPECT_EQ(testing::ErrorOf([&] { CheckExchangeTrust(link, link + "/" + FlagFileName, command, ""); }),
              "Каталог обмена " + link + " является символической ссылкой: укажите в TALVEN сам каталог, а не ссылку на него");
    ::unlink(link.c_str());
}

// The check is made on the file that was opened: a file of another user opened, then the name
// pointed at a file of the user's own, is still refused.
TEST_F(ExchangeTrust, TheOpenedFileIsCheckedNotTheName)
{
    Drop("N;1\n");
    const std::string path = PathOf(CommandFileName);
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(::chown(path.c_str(), Nobody, Nobody), 0);
    } else {
        ASSERT_EQ(::unlink(PathOf(FlagFileName).c_str()), 0); // every file of the user's is another's here
    }
    const ReadLockedFile command(path);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    Write(CommandFileName, "N;1\n");
    EXPECT_EQ(testing::ErrorOf([&] {
                  CheckExchangeTrust(Folder(), PathOf(FlagFileName), command, "",
                                     static_cast<std::uint32_t>(::geteuid()) + (asRoot ? 0 : 1));
              }),
              OwnerMessage(path, asRoot ? "nobody" : OwnAccountName()));
}

// A FIFO put in the command file's place after the poll saw a file would block a plain open for ever.
TEST_F(ExchangeTrust, FifoInTheCommandFilesPlaceOpensAtOnceAndIsRefused)
{
    Write(FlagFileName, "");
    const std::string path = PathOf(CommandFileName);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const ReadLockedFile file(path);
    EXPECT_EQ(testing::ErrorOf([&] { CheckExchangeTrust(Folder(), PathOf(FlagFileName), file, ""); }),
              "Файл " + path + " не является обычным файлом");
}

} // namespace
} // namespace talven
