// The history is not the ordinary file it should be: a FIFO in its place, or a file of 3 GiB. Neither
// may stop the program or a batch, nor make the program read the whole file.
#include "tests/reliability/program_support.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talven::e2e {
namespace {

// A function: Receipt, a global of another file, may not be made yet while this file's globals are.
QByteArray SecondReceipt() { return "ID;second\r\n" + Receipt; }

QString HistoryPath(const ProgramHarness& harness) { return harness.Data() + "/talven/history.log"; }

// The peak of the program's resident memory, in KiB, 0 when unknown.
qint64 PeakResidentKiB(ProgramHarness& harness)
{
    const QString status = QString::fromLatin1(ReadFile(QString("/proc/%1/status").arg(harness.Program().processId())));
    for (const QString& line : status.split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

qsizetype NotWrittenCount(const ProgramHarness& harness) { return harness.Boxes().count("Итог пакета не записан"); }

// The program never opens the FIFO for reading and waiting: the batch prints, the failed write is
// told with the outcome, and the next tick runs the next batch.
TEST(HistoryFaultTest, FifoInTheHistorysPlaceIsToldAndBatchesGoOn)
{
    ProgramHarness harness;
    ASSERT_TRUE(harness.IsValid());
    const QString history = HistoryPath(harness);
    ASSERT_EQ(mkfifo(history.toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(harness.DropBatch(Receipt));
    ASSERT_TRUE(StartOnVirtualPrinter(harness));

    ASSERT_TRUE(harness.Await([&] { return NotWrittenCount(harness) >= 1; }))
        << harness.Boxes().toStdString() << harness.Errors().toStdString();
    const QString told = "Итог пакета не записан: Cannot write file \"" + history + "\". Invalid argument Итог: printed, "
                         "закрыто документов: 1.";
    EXPECT_TRUE(QString::fromUtf8(harness.Boxes()).contains(told)) << harness.Boxes().toStdString();
    EXPECT_TRUE(QString::fromUtf8(harness.Errors()).contains(told)) << harness.Errors().toStdString();
    EXPECT_TRUE(harness.Errors().contains("talven: batch ")) << harness.Errors().toStdString();
    EXPECT_EQ(ReceiptsPrinted(harness), 1);

    ASSERT_TRUE(harness.AwaitFlagTaken());
    ASSERT_TRUE(harness.DropBatch(SecondReceipt()));
    ASSERT_TRUE(harness.Await([&] { return NotWrittenCount(harness) >= 2; }))
        << harness.Boxes().toStdString() << harness.Errors().toStdString();
    LetTicksPass(harness);
    EXPECT_EQ(ReceiptsPrinted(harness), 2);
    EXPECT_EQ(NotWrittenCount(harness), 2) << harness.Boxes().toStdString();
    EXPECT_TRUE(harness.Running());
    struct stat status {};
    ASSERT_EQ(stat(history.toLocal8Bit().constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the FIFO is left as it is";
}

// Only the history's end is read: a 3 GiB (sparse) history costs the batch no more memory than an
// empty one did, and is cut back to its last lines, the user's own.
TEST(HistoryFaultTest, HugeSparseHistoryIsReadOnlyFromItsEnd)
{
    ProgramHarness harness;
    ASSERT_TRUE(harness.IsValid());
    const QString history = HistoryPath(harness);
    ASSERT_TRUE(harness.DropBatch(Receipt));
    ASSERT_TRUE(StartOnVirtualPrinter(harness));
    ASSERT_TRUE(harness.Await([&] { return ReadFile(history).contains("\tprinted\t"); })) << harness.Errors().toStdString();
    ASSERT_TRUE(harness.AwaitFlagTaken());
    const qint64 peakBefore = PeakResidentKiB(harness);
    ASSERT_GT(peakBefore, 0);

    constexpr off_t Huge = off_t{3} << 30;
    ASSERT_EQ(truncate(history.toLocal8Bit().constData(), Huge), 0);
    ASSERT_TRUE(harness.DropBatch(SecondReceipt()));
    // The file is read only once it is small again.
    ASSERT_TRUE(harness.Await([&] { return QFileInfo(history).size() < Huge && ReadFile(history).contains("\tsecond\t"); }))
        << harness.Errors().toStdString();
    EXPECT_EQ(ReceiptsPrinted(harness), 2);

    const qint64 growthKiB = PeakResidentKiB(harness) - peakBefore;
    EXPECT_LT(growthKiB, 64 * 1024) << "the peak grew by " << growthKiB << " KiB";
    const QList<QByteArray> lines = ReadFile(history).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1) << ReadFile(history).toStdString();
    const QStringList fields = QString::fromUtf8(lines.first()).split('\t');
    ASSERT_EQ(fields.size(), 11) << fields.join('|').toStdString();
    EXPECT_EQ(fields[1], "printed") << fields.join('|').toStdString();
    EXPECT_EQ(fields[7], "1") << fields.join('|').toStdString();
    struct stat status {};
    ASSERT_EQ(stat(history.toLocal8Bit().constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_TRUE(harness.Boxes().isEmpty()) << harness.Boxes().toStdString();
}

} // namespace
} // namespace talven::e2e
