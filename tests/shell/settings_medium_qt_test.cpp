#include "base/error.h"
#include "shell/settings_medium_qt.h"
#include "tests/shell/shell_test_support.h"
#include "tests/support/case_name.h"
#include "tests/support/error_of.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talven {
namespace {

using testing::ErrorOf;
using testing::TempProfile;

enum class Reads { Yes, No, Default };

struct BoolCase {
    const char* stored;
    Reads reads;
};

void PrintTo(const BoolCase& c, std::ostream* os) { *os << '"' << c.stored << '"'; }

class StartHiddenTextTest : public ::testing::TestWithParam<BoolCase> {};

// The texts as another tool writes them through QSettings (which quotes blanks).
TEST_P(StartHiddenTextTest, ReadsAsYesNoOrTheDefault)
{
    const TempProfile profile;
    {
        QSettings settings(profile.SettingsFile(), QSettings::IniFormat);
        settings.setValue("StartHidden", QString::fromUtf8(GetParam().stored));
    }
    QtSettingsMedium medium(profile.SettingsFile());
    for (const bool defaultValue : {false, true}) {
        const bool expected = GetParam().reads == Reads::Yes   ? true
                              : GetParam().reads == Reads::No ? false
                                                              : defaultValue;
        EXPECT_EQ(ReadSettingBool(medium, SettingsKey, "StartHidden", defaultValue), expected)
            << '"' << GetParam().stored << "\" with default " << defaultValue;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StartHiddenTextTest,
    ::testing::Values(BoolCase{"1", Reads::Yes}, BoolCase{"2", Reads::Yes}, BoolCase{"-1", Reads::Yes},
                      BoolCase{"+1", Reads::Yes}, BoolCase{"$1", Reads::Yes}, BoolCase{"0x1", Reads::Yes},
                      BoolCase{" 1", Reads::Yes}, BoolCase{"0", Reads::No}, BoolCase{"00", Reads::No},
                      BoolCase{"-0", Reads::No}, BoolCase{"", Reads::Default}, BoolCase{"   ", Reads::Default},
                      BoolCase{"1 ", Reads::Default}, BoolCase{"yes", Reads::Default},
                      BoolCase{"true", Reads::Default}),
    [](const auto& param) { return testing::CaseName(param.param.stored); });

TEST(QtSettingsMediumTest, AbsentValueGivesTheDefault)
{
    const TempProfile profile;
    QtSettingsMedium medium(profile.SettingsFile());
    EXPECT_TRUE(ReadSettingBool(medium, SettingsKey, "StartHidden", true));
    EXPECT_EQ(ReadSettingString(medium, SettingsKey, "OpenFile0", ""), "");
}

TEST(QtSettingsMediumTest, ReadsTypedTextsAsTheyStand)
{
    const TempProfile profile;
    profile.WriteSettingsText("OpenFile0=/srv/a\\0/b\n"
                              "portNumber=/srv/Обмен, касса 1,2\n"
                              "ReportAccessCode=@ByteArray()\n");
    QtSettingsMedium medium(profile.SettingsFile());
    EXPECT_EQ(ReadSettingString(medium, SettingsKey, "OpenFile0", "d"), "/srv/a");
    EXPECT_EQ(ReadSettingString(medium, SettingsKey, "portNumber", "d"), "/srv/Обмен, касса 1,2");
    EXPECT_EQ(ReadSettingString(medium, SettingsKey, "ReportAccessCode", "d"), "");

    // Saving another value leaves the typed text as it was.
    WriteSettingBool(medium, SettingsKey, "StartHidden", true);
    EXPECT_EQ(ReadSettingString(medium, SettingsKey, "portNumber", "d"), "/srv/Обмен, касса 1,2");
}

TEST(QtSettingsMediumTest, ValuesOfOtherTypesCannotBeRead)
{
    for (const QByteArray& line : {QByteArray("StartHidden=@ByteArray(1)\n"), QByteArray("StartHidden=@Rect(1 2 3 4)\n")}) {
        const TempProfile profile;
        profile.WriteSettingsText(line);
        QtSettingsMedium medium(profile.SettingsFile());
        EXPECT_EQ(ErrorOf([&] { ReadSettingBool(medium, SettingsKey, "StartHidden", false); }),
                  "Invalid data type for 'StartHidden'")
            << line.constData();
    }
}

TEST(QtSettingsMediumTest, FileIsCreatedAtFirstAccessForItsOwnerOnly)
{
    const TempProfile profile;
    QtSettingsMedium medium(profile.SettingsFile());
    ReadSettingBool(medium, SettingsKey, "StartHidden", false);
    ASSERT_TRUE(QFileInfo(profile.SettingsFile()).isFile());
    for (int i = 0; i < 2; ++i) {
        WriteSettingString(medium, SettingsKey, "portNumber", std::to_string(i));
        struct stat info {};
        ASSERT_EQ(stat(profile.SettingsFile().toLocal8Bit().constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(profile.Stored("portNumber"), "1");
}

TEST(QtSettingsMediumTest, FileReadableByOthersBecomesPrivateAtTheNextWrite)
{
    const TempProfile profile;
    profile.WriteSettingsText("ReportAccessCode=123456\n");
    ASSERT_EQ(chmod(profile.SettingsFile().toLocal8Bit().constData(), 0644), 0);
    QtSettingsMedium medium(profile.SettingsFile());
    WriteSettingString(medium, SettingsKey, "portNumber", "0");
    struct stat info {};
    ASSERT_EQ(stat(profile.SettingsFile().toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(QtSettingsMediumTest, NamesMatchWithoutRegardToCase)
{
    const TempProfile profile;
    profile.WriteSettingsText("openfile0=/srv/exchange\n");
    QtSettingsMedium medium(profile.SettingsFile());
    EXPECT_EQ(ReadSettingString(medium, SettingsKey, "OpenFile0", ""), "/srv/exchange");
    WriteSettingString(medium, SettingsKey, "OPENFILE0", "/srv/other");
    EXPECT_EQ(profile.Stored("openfile0"), "/srv/other");
    EXPECT_EQ(profile.Stored("OPENFILE0"), std::nullopt);
}

// A FIFO would block QSettings for ever; a folder or a file the user may not read would be taken for
// an empty one.
TEST(QtSettingsMediumTest, FileOfAnotherKindIsRefusedWithItsOwnMessage)
{
    const TempProfile profile;
    QDir().mkpath(profile.Config() + "/CoolTrayIcon");
    const std::string path = profile.SettingsFile().toStdString();
    QtSettingsMedium medium(profile.SettingsFile());
    const auto readError = [&] { return ErrorOf([&] { ReadSettingBool(medium, SettingsKey, "StartHidden", false); }); };

    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(readError(), "The settings file '" + path + "' is not a regular file");
    ASSERT_EQ(unlink(path.c_str()), 0);

    ASSERT_TRUE(QDir().mkdir(profile.SettingsFile()));
    EXPECT_EQ(readError(), "The settings file '" + path + "' is not a regular file");
    ASSERT_TRUE(QDir().rmdir(profile.SettingsFile()));

    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every file";
    profile.WriteSettingsText("StartHidden=1\n");
    ASSERT_EQ(chmod(path.c_str(), 0200), 0);
    EXPECT_EQ(readError(), "The settings file '" + path + "' cannot be read");
}

// A 2 GiB sparse file would take twice that in memory through QSettings: refused by its size.
TEST(QtSettingsMediumTest, FileAboveTheLimitIsRefusedUnread)
{
    const TempProfile profile;
    profile.WriteSettingsText("StartHidden=1\n");
    const std::string path = profile.SettingsFile().toStdString();
    QtSettingsMedium medium(profile.SettingsFile());
    ASSERT_EQ(truncate(path.c_str(), MaxSettingsFileBytes), 0);
    EXPECT_EQ(ErrorOf([&] { ReadSettingBool(medium, SettingsKey, "StartHidden", false); }), testing::NoError);
    ASSERT_EQ(truncate(path.c_str(), 2LL * 1024 * 1024 * 1024), 0);
    const std::string refusal = "The settings file '" + path + "' is larger than the limit of 1 MiB (1048576 bytes)";
    EXPECT_EQ(ErrorOf([&] { ReadSettingBool(medium, SettingsKey, "StartHidden", false); }), refusal);
    EXPECT_EQ(ErrorOf([&] { WriteSettingString(medium, SettingsKey, "portNumber", "1"); }), refusal);
}

// The file holds the report access code: a link would carry it, and its owner-only mode, elsewhere.
TEST(QtSettingsMediumTest, FileThatIsALinkIsRefusedAndItsTargetLeftAlone)
{
    const TempProfile profile;
    QDir().mkpath(profile.Config() + "/CoolTrayIcon");
    const std::string target = profile.Root().toStdString() + "/elsewhere.ini";
    {
        QFile file(QString::fromStdString(target));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\nStartHidden=1\n");
    }
    ASSERT_EQ(chmod(target.c_str(), 0644), 0);
    const std::string path = profile.SettingsFile().toStdString();
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    QtSettingsMedium medium(profile.SettingsFile());
    const std::string refusal =
        "The settings file '" + path + "' is a symbolic link: TALVEN keeps its settings only in a file of its own";
    EXPECT_EQ(ErrorOf([&] { ReadSettingBool(medium, SettingsKey, "StartHidden", false); }), refusal);
    EXPECT_EQ(ErrorOf([&] { WriteSettingString(medium, SettingsKey, "ReportAccessCode", "123456"); }), refusal);
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    QFile file(QString::fromStdString(target));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "[General]\nStartHidden=1\n");
}

TEST(QtSettingsMediumTest, WriteFailingHalfwayKeepsTheStoredFile)
{
    const TempProfile profile;
    QtSettingsMedium medium(profile.SettingsFile());
    WriteSettingString(medium, SettingsKey, "portNumber", "2");
    QFile before(profile.SettingsFile());
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray stored = before.readAll();

    // Files may grow to a few bytes only, so the new content cannot be written out.
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit small{8, limit.rlim_max};
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string error = ErrorOf([&] { WriteSettingString(medium, SettingsKey, "OpenFile0", "/srv/exchange"); });
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(error, "Failed to set data for 'OpenFile0'");
    QFile after(profile.SettingsFile());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), stored);
}

// A save lock that is never let go (a live program holds it, or its name is taken by a folder) makes
// the store fail instead of waiting for ever, and the stored value stays.
TEST(QtSettingsMediumTest, SaveLockThatCannotBeTakenFailsTheWrite)
{
    const TempProfile profile;
    QtSettingsMedium medium(profile.SettingsFile());
    WriteSettingString(medium, SettingsKey, "portNumber", "2");
    {
        QLockFile held(profile.SettingsFile() + ".lock");
        ASSERT_TRUE(held.tryLock());
        EXPECT_EQ(ErrorOf([&] { WriteSettingString(medium, SettingsKey, "portNumber", "3"); }),
                  "Failed to set data for 'portNumber'");
    }
    ASSERT_TRUE(QDir().mkpath(profile.SettingsFile() + ".lock"));
    EXPECT_EQ(ErrorOf([&] { WriteSettingString(medium, SettingsKey, "portNumber", "4"); }),
              "Failed to set data for 'portNumber'");
    EXPECT_EQ(profile.Stored("portNumber"), "2");
}

TEST(QtSettingsMediumTest, KeyThatCannotBeCreatedFailsTheWrite)
{
    const TempProfile profile;
    QFile blocker(profile.Root() + "/not-a-folder");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    QtSettingsMedium medium(profile.Root() + "/not-a-folder/CoolTrayIcon/TALVEN.ini");
    EXPECT_EQ(ErrorOf([&] { WriteSettingBool(medium, SettingsKey, "StartHidden", true); }), "Failed to create key ");
    EXPECT_FALSE(ReadSettingBool(medium, SettingsKey, "StartHidden", false));
}

TEST(QtSettingsMediumTest, UserFileLiesInTheConfigurationFolder)
{
    const TempProfile profile;
    EXPECT_EQ(QtSettingsMedium().FilePath(), profile.SettingsFile());
}

} // namespace
} // namespace talven
