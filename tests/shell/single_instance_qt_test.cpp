#include "shell/single_instance_qt.h"
#include "tests/shell/shell_test_support.h"
#include "tests/support/error_of.h"
#include "tests/support/lock_holder.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace talven {
namespace {

using testing::LockHolder;
using testing::TempProfile;
using testing::WaitUntil;

constexpr uid_t Nobody = 65534;

// XDG_RUNTIME_DIR as a test sets it, restored afterwards.
class RuntimeFolderSetting {
public:
    explicit RuntimeFolderSetting(const std::optional<std::string>& value)
    {
        if (const char* before = std::getenv("XDG_RUNTIME_DIR"))
            before_ = before;
        Set(value);
    }
    ~RuntimeFolderSetting() { Set(before_); }
    RuntimeFolderSetting(const RuntimeFolderSetting&) = delete;
    RuntimeFolderSetting& operator=(const RuntimeFolderSetting&) = delete;

private:
    static void Set(const std::optional<std::string>& value)
    {
        if (value)
            ::setenv("XDG_RUNTIME_DIR", value->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    std::optional<std::string> before_;
};

// Whether a process of another user may connect to the socket; run as the superuser, the process
// becomes "nobody" first.
bool AnotherUserConnects(const std::string& socketFile)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
            ::_exit(2);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketFile.c_str(), sizeof address.sun_path - 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ::_exit(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

mode_t ModeOf(const std::string& path)
{
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode;
}

class SingleInstanceTest : public ::testing::Test {
protected:
    TempProfile profile;
    // No runtime folder of the user's own (the profile's is taken back): the lock goes to the
    // profile's data folder.
    RuntimeFolderSetting runtime{std::nullopt};
};

TEST_F(SingleInstanceTest, SecondStartOnAProfileAsksTheFirstToShowItself)
{
    SingleInstance first(profile.SettingsFile());
    ASSERT_TRUE(first.First());
    int asked = 0;
    first.OnShowRequest = [&asked] { ++asked; };

    SingleInstance second(profile.SettingsFile());
    EXPECT_FALSE(second.First());
    EXPECT_TRUE(second.AskFirstToShow());
    EXPECT_TRUE(WaitUntil([&] { return asked == 1; }));
}

TEST_F(SingleInstanceTest, AnotherProfileRunsOnItsOwn)
{
    const TempProfile other;
    const SingleInstance first(profile.SettingsFile());
    const SingleInstance second(other.SettingsFile());
    EXPECT_TRUE(first.First());
    EXPECT_TRUE(second.First());
}

TEST_F(SingleInstanceTest, ProfileIsFreeAgainOnceTheFirstHasEnded)
{
    {
        const SingleInstance first(profile.SettingsFile());
        ASSERT_TRUE(first.First());
    }
    const SingleInstance next(profile.SettingsFile());
    EXPECT_TRUE(next.First());
}

TEST_F(SingleInstanceTest, LockOfAKilledTalvenDoesNotCountHoweverNew)
{
    const std::string lockFile = SingleInstance(profile.SettingsFile()).LockFile();
    LockHolder running(lockFile);
    ASSERT_TRUE(running.Holds());
    EXPECT_FALSE(SingleInstance(profile.SettingsFile()).First());
    running.Kill();
    ASSERT_TRUE(std::filesystem::exists(lockFile));
    EXPECT_TRUE(SingleInstance(profile.SettingsFile()).First());
}

TEST_F(SingleInstanceTest, SocketLeftByAnEndedTalvenIsReplaced)
{
    const std::string socketFile = SingleInstance(profile.SettingsFile()).SocketFile();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketFile.c_str(), sizeof address.sun_path - 1);
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale); // its file stays, as a killed program leaves it

    SingleInstance first(profile.SettingsFile());
    ASSERT_TRUE(first.First());
    int asked = 0;
    first.OnShowRequest = [&asked] { ++asked; };
    EXPECT_TRUE(SingleInstance(profile.SettingsFile()).AskFirstToShow());
    EXPECT_TRUE(WaitUntil([&] { return asked == 1; }));
}

TEST_F(SingleInstanceTest, LockAndSocketAreTheUsersAlone)
{
    const SingleInstance first(profile.SettingsFile());
    ASSERT_TRUE(first.First());
    struct stat folder {};
    ASSERT_EQ(::lstat(first.Folder().c_str(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_uid, ::geteuid());
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_TRUE(S_ISSOCK(ModeOf(first.SocketFile())));
    EXPECT_EQ(ModeOf(first.SocketFile()) & 07777, 0600u);
    EXPECT_EQ(ModeOf(first.LockFile()) & 07777, 0600u);
    // Only the superuser can be another user here; the modes above decide for the rest.
    if (::geteuid() == 0) {
        EXPECT_FALSE(AnotherUserConnects(first.SocketFile()));
    }
}

TEST_F(SingleInstanceTest, RuntimeFolderOfTheUsersOwnIsUsed)
{
    const std::string own = profile.Root().toStdString() + "/own-run";
    ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
    const RuntimeFolderSetting setting(own);
    const SingleInstance first(profile.SettingsFile());
    EXPECT_EQ(first.Folder(), own);
}

// A runtime folder that another user could have made, or may enter, with a lock held in it as a
// planted one would be: never looked at.
struct PlantedRuntime {
    const char* name;
    mode_t mode;
    bool link;         // the folder's name is a link to a folder of the user's own
    bool anotherUsers; // given to "nobody" (the superuser) or the superuser's own /root (a shop's user)
};

void PrintTo(const PlantedRuntime& c, std::ostream* out) { *out << c.name; }

class SingleInstancePlanted : public SingleInstanceTest, public ::testing::WithParamInterface<PlantedRuntime> {};

TEST_P(SingleInstancePlanted, RuntimeFolderIsIgnored)
{
    const PlantedRuntime& c = GetParam();
    std::string planted = profile.Root().toStdString() + "/planted";
    const std::string real = planted + ".real";
    ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(real.c_str(), c.mode), 0);
    if (c.link) {
        ASSERT_EQ(::symlink(real.c_str(), planted.c_str()), 0);
    } else {
        ASSERT_EQ(::rename(real.c_str(), planted.c_str()), 0);
    }
    const RuntimeFolderSetting setting(planted);
    const std::string lockFile = planted + "/" + std::filesystem::path(SingleInstance(profile.SettingsFile()).LockFile()).filename().string();
    LockHolder junk(lockFile);
    ASSERT_TRUE(junk.Holds());
    std::optional<RuntimeFolderSetting> another;
    if (c.anotherUsers && ::geteuid() == 0) {
        ASSERT_EQ(::chown(planted.c_str(), Nobody, Nobody), 0);
    } else if (c.anotherUsers) {
        another.emplace("/root");
        planted = "/root";
    }

    const SingleInstance first(profile.SettingsFile());
    EXPECT_TRUE(first.First());
    EXPECT_NE(first.Folder(), planted);
    EXPECT_NE(first.Folder().rfind(planted, 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, SingleInstancePlanted,
    ::testing::Values(PlantedRuntime{"OpenToEveryone", 01777, false, false},
                      PlantedRuntime{"GroupMayEnter", 0750, false, false},
                      PlantedRuntime{"LinkToAFolderOfTheUsers", 0700, true, false},
                      PlantedRuntime{"AnotherUsers", 0700, false, true}),
    [](const ::testing::TestParamInfo<PlantedRuntime>& c) { return std::string(c.param.name); });

// Asked by a writer's script while TALVEN runs or not: the lock tells, and asking changes nothing.
TEST_F(SingleInstanceTest, RunningIsToldByTheLockAloneAndAskingTakesNothing)
{
    const std::string talven = profile.Data().toStdString() + "/talven";
    EXPECT_FALSE(SingleInstance::Running(profile.SettingsFile()));
    EXPECT_FALSE(std::filesystem::exists(talven)) << "nothing created by asking";
    {
        const SingleInstance first(profile.SettingsFile());
        ASSERT_TRUE(first.First());
        EXPECT_TRUE(SingleInstance::Running(profile.SettingsFile()));
        // Another profile's lock beside it, free: its lock file stays once its TALVEN has ended.
        const QString other = profile.Root() + "/other/TALVEN.ini";
        { const SingleInstance ended(other); }
        EXPECT_FALSE(SingleInstance::Running(other));
    }
    EXPECT_FALSE(SingleInstance::Running(profile.SettingsFile()));

    const std::string lockFile = SingleInstance(profile.SettingsFile()).LockFile();
    LockHolder running(lockFile);
    ASSERT_TRUE(running.Holds());
    EXPECT_TRUE(SingleInstance::Running(profile.SettingsFile()));
    EXPECT_FALSE(SingleInstance(profile.SettingsFile()).First()) << "asking left the lock to its holder";
    running.Kill();
    EXPECT_FALSE(SingleInstance::Running(profile.SettingsFile()));
    EXPECT_TRUE(SingleInstance(profile.SettingsFile()).First()) << "asking took no lock";
}

TEST_F(SingleInstanceTest, RunningInTheRuntimeFolderIsToldToo)
{
    const std::string own = profile.Root().toStdString() + "/own-run";
    ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
    const RuntimeFolderSetting setting(own);
    EXPECT_FALSE(SingleInstance::Running(profile.SettingsFile()));
    const SingleInstance first(profile.SettingsFile());
    ASSERT_EQ(first.Folder(), own);
    EXPECT_TRUE(SingleInstance::Running(profile.SettingsFile()));
}

// The data folder holds the history and the journal: no one else may look into it.
TEST_F(SingleInstanceTest, TheDataFolderItCreatesIsTheUsersAlone)
{
    const std::string talven = profile.Data().toStdString() + "/talven";
    ASSERT_FALSE(std::filesystem::exists(talven));
    const SingleInstance first(profile.SettingsFile());
    ASSERT_EQ(first.Folder(), talven + "/run");
    EXPECT_EQ(ModeOf(talven) & 07777, 0700u);
}

TEST_F(SingleInstanceTest, DataRunFolderOpenToOthersIsMadeTheUsersAlone)
{
    const std::string run = profile.Data().toStdString() + "/talven/run";
    std::filesystem::create_directories(run);
    ASSERT_EQ(::chmod(run.c_str(), 0777), 0);
    const SingleInstance first(profile.SettingsFile());
    EXPECT_EQ(first.Folder(), run);
    EXPECT_EQ(ModeOf(run) & 07777, 0700u);
}

TEST_F(SingleInstanceTest, DataRunFolderThatIsALinkIsRefused)
{
    const std::string talven = profile.Data().toStdString() + "/talven";
    std::filesystem::create_directories(talven + "/elsewhere");
    ASSERT_EQ(::symlink((talven + "/elsewhere").c_str(), (talven + "/run").c_str()), 0);
    EXPECT_EQ(testing::ErrorOf([&] { const SingleInstance first(profile.SettingsFile()); }),
              "The folder '" + talven + "/run' for TALVEN's lock is not a folder of this user's own");
}

} // namespace
} // namespace talven
