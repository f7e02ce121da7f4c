// The exchange folder works against the program: a CommandFile the writer still holds, a FlagFile that
// cannot be deleted. Each tick reports it, nothing reaches the printer, and once the fault is gone the
// batch runs exactly once.
#include "tests/reliability/program_support.h"
#include "tests/reliability/unchangeable_path.h"

#include <QFileInfo>

#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace talven::e2e {
namespace {

class ExchangeFaultTest : public ::testing::Test {
protected:
    // Every tick while the fault lasts shows the error again: two boxes are two ticks that ran nothing.
    void ExpectReportedAtEveryTick(const QString& box)
    {
        ASSERT_TRUE(harness.Await([&] { return harness.Boxes().count('\n') >= 2; })) << harness.Boxes().toStdString();
        for (const QByteArray& line : harness.Boxes().trimmed().split('\n'))
            EXPECT_EQ(line.toStdString(), ("TALVEN\t" + box).toStdString());
        EXPECT_TRUE(QFileInfo::exists(harness.FlagFile()));
        EXPECT_TRUE(harness.Journal().isEmpty()) << Describe(harness.Journal());
    }

    // Once free, the batch runs once, and the ticks after it print nothing more.
    void ExpectRunOnce()
    {
        ASSERT_TRUE(harness.AwaitJournalCalls(static_cast<int>(ReceiptCalls.size()))) << Describe(harness.Journal());
        LetTicksPass(harness);
        EXPECT_EQ(CallNames(harness.Journal()), ReceiptCalls) << Describe(harness.Journal());
        EXPECT_EQ(ReceiptsPrinted(harness), 1);
        EXPECT_FALSE(QFileInfo::exists(harness.FlagFile()));
        EXPECT_TRUE(harness.Running());
    }

    ProgramHarness harness;
};

// The writer still holds its write lock on the CommandFile: the program's read lock is refused.
TEST_F(ExchangeFaultTest, LockedCommandFileIsTriedAgainAtEveryTickAndRunOnceWhenReleased)
{
    ASSERT_TRUE(WriteFile(harness.CommandFile(), Receipt));
    const int writer = open(harness.CommandFile().toLocal8Bit().constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(writer, F_OFD_SETLK, &lock), 0);
    ASSERT_TRUE(WriteFile(harness.FlagFile(), {}));
    ASSERT_TRUE(StartOnVirtualPrinter(harness));

    ExpectReportedAtEveryTick("Cannot open file \"" + harness.CommandFile() + "\". Resource temporarily unavailable.");
    close(writer);
    ExpectRunOnce();
}

TEST_F(ExchangeFaultTest, FlagFileThatCannotBeDeletedStopsEveryTickBeforeThePrinter)
{
    ASSERT_TRUE(harness.DropBatch(Receipt));
    {
        const talven::testing::UnchangeablePath folder(harness.Exchange().toStdString());
        if (!folder.Active())
            GTEST_SKIP() << talven::testing::NothingUnchangeable;
        ASSERT_TRUE(StartOnVirtualPrinter(harness));
        ExpectReportedAtEveryTick("Не удалось удалить файл " + harness.FlagFile() + ".");
    }
    ExpectRunOnce();
}

// A group may write the exchange folder only when the settings name it: any other member of the group
// could drop a command file of their own there.
TEST_F(ExchangeFaultTest, GroupWritableFolderRunsOnlyForTheGroupTheSettingsName)
{
    const QByteArray exchange = harness.Exchange().toLocal8Bit();
    ASSERT_EQ(chmod(exchange.constData(), 02770), 0);
    struct stat status {};
    ASSERT_EQ(stat(exchange.constData(), &status), 0);
    const group* entry = getgrgid(status.st_gid);
    const QString group = entry ? entry->gr_name : QString::number(status.st_gid);
    ASSERT_TRUE(harness.DropBatch(Receipt));
    ASSERT_TRUE(StartOnVirtualPrinter(harness));
    ASSERT_TRUE(harness.AwaitBox());
    EXPECT_TRUE(QString::fromUtf8(harness.Boxes()).contains("доступен для записи группе " + group + ":"))
        << harness.Boxes().toStdString();
    EXPECT_TRUE(QFileInfo::exists(harness.FlagFile()));
    EXPECT_TRUE(harness.Journal().isEmpty()) << Describe(harness.Journal());

    harness.Program().terminate();
    ASSERT_TRUE(harness.AwaitExit());
    harness.Store("WriterGroup", group);
    ASSERT_TRUE(harness.Start());
    ExpectRunOnce();
}

} // namespace
} // namespace talven::e2e
