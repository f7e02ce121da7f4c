// What another local user can plant cannot stop TALVEN's start: a runtime folder of theirs with a
// lock of TALVEN's name held in it is never looked at; a settings file grown huge is refused by its
// size with a message, unread.
#include "tests/reliability/program_support.h"
#include "tests/support/lock_holder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace talven::e2e {
namespace {

// The lock file's name for a profile, as a TALVEN on it would make it.
QString LockName(const ProgramHarness& harness)
{
    const QByteArray path = QFileInfo(harness.Config() + "/CoolTrayIcon/TALVEN.ini").absoluteFilePath().toUtf8();
    return "talven-" + QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(16)) +
           ".lock";
}

TEST(PlantedStartTest, RuntimeFolderOfAnotherUserWithAHeldLockIsIgnored)
{
    ProgramHarness harness;
    ASSERT_TRUE(harness.IsValid());
    // As /tmp/runtime-<user> made first by another user: open to all (sticky), or that user's own.
    const QString planted = QFileInfo(harness.Data()).absolutePath() + "/runtime-planted";
    ASSERT_TRUE(QDir().mkpath(planted));
    ASSERT_EQ(::chmod(planted.toLocal8Bit().constData(), 01777), 0);
    const testing::LockHolder junk((planted + "/" + LockName(harness)).toLocal8Bit().toStdString());
    ASSERT_TRUE(junk.Holds());
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(planted.toLocal8Bit().constData(), 65534, 65534), 0);
    }
    harness.SetEnvironment("XDG_RUNTIME_DIR", planted);
    ASSERT_TRUE(StartOnVirtualPrinter(harness));
    ASSERT_TRUE(harness.DropBatch(Receipt));
    ASSERT_TRUE(harness.Await([&] { return ReceiptsPrinted(harness) == 1; }))
        << harness.Errors().toStdString() << harness.Boxes().toStdString();
    EXPECT_FALSE(harness.Errors().contains("already running")) << harness.Errors().toStdString();
}

TEST(PlantedStartTest, HugeSettingsFileEndsTheStartWithItsMessage)
{
    ProgramHarness harness;
    ASSERT_TRUE(harness.IsValid());
    const QString file = harness.Config() + "/CoolTrayIcon/TALVEN.ini";
    ASSERT_TRUE(WriteFile(file, "[General]\nStartHidden=0\n"));
    ASSERT_EQ(::truncate(file.toLocal8Bit().constData(), 2LL * 1024 * 1024 * 1024), 0);
    ASSERT_TRUE(harness.Start());
    ASSERT_TRUE(harness.AwaitExit());
    EXPECT_NE(harness.Program().exitCode(), 0);
    EXPECT_TRUE(harness.Errors().contains(
        ("The settings file '" + file + "' is larger than the limit of 1 MiB (1048576 bytes)").toUtf8()))
        << harness.Errors().toStdString() << harness.Boxes().toStdString();
}

} // namespace
} // namespace talven::e2e
