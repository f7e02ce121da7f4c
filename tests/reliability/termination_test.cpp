// A termination signal (a service manager's stop, a log-out, Ctrl-C) while a batch runs, and a printer
// file that would have held the program so that no signal could end it.
#include "tests/reliability/program_support.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace talven::e2e {
namespace {

// The history's newest line cut into its fields.
QStringList LastHistoryLine(const ProgramHarness& harness)
{
    const QList<QByteArray> lines = ReadFile(harness.Data() + "/talven/history.log").trimmed().split('\n');
    return QString::fromUtf8(lines.last()).split('\t');
}

qsizetype ZeroReceipts(const ProgramHarness& harness)
{
    return CallNames(harness.Journal()).count("ExecProcFP PrintComment");
}

// A batch far longer than the test takes to send the signal. Between its lines the program lets no
// event through, so the signal is found waiting at a line's end: the batch stops there, answered
// "interrupted" with the documents that did print, and the program ends by its closing steps.
TEST(TerminationTest, EndsARunningBatchAtItsNextLineEnd)
{
    ProgramHarness harness;
    harness.Store("ProbePort", 0);
    ASSERT_TRUE(StartOnVirtualPrinter(harness));
    constexpr int Lines = 50'000;
    QByteArray commands = "ID;long\r\n";
    for (int line = 0; line < Lines; ++line)
        commands += "N;1\r\n";
    ASSERT_TRUE(harness.DropBatch(commands));
    ASSERT_TRUE(harness.Await([&] { return ZeroReceipts(harness) >= 3; })) << Describe(harness.Journal());

    harness.Program().terminate();
    ASSERT_TRUE(harness.AwaitExit()) << "still running after " << ZeroReceipts(harness) << " zero receipts";
    EXPECT_EQ(harness.Program().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(harness.Program().exitCode(), 0);
    const QStringList fields = LastHistoryLine(harness);
    ASSERT_EQ(fields.size(), 11) << fields.join('|').toStdString();
    EXPECT_EQ(fields[1], "interrupted");
    EXPECT_EQ(fields[9], "long");
    const qsizetype printed = ZeroReceipts(harness);
    EXPECT_LT(printed, Lines);
    EXPECT_EQ(fields[7].toLongLong(), printed) << "the answer tells every document that printed, and no other";
    EXPECT_EQ(fields[8], "no");
    EXPECT_EQ(CallNames(harness.Journal()).last(), "CloseFP") << "the printer is closed on the way out";
}

// A printer file that is a FIFO nobody reads would have held the printer's call, and the program, for
// good, with every termination signal waiting behind it. The printer refuses it at once: the batch
// fails with the printer's message naming the file (the journal, which fails no call, is left
// unwritten and the batch prints), and the program still ends when asked.
struct FifoFile {
    const char* name;
    const char* setting; // the [Storage] entry that points at the FIFO; empty: the settings file itself
    const char* refusal; // what the box says of the FIFO; empty when the batch prints
};

void PrintTo(const FifoFile& c, std::ostream* os) { *os << c.name; }

class PrinterFileFifoTest : public ::testing::TestWithParam<FifoFile> {
protected:
    ProgramHarness harness;
};

TEST_P(PrinterFileFifoTest, FailsNothingButItsBatchAndTheProgramStillEnds)
{
    const FifoFile& c = GetParam();
    harness.Store("ProbePort", 0);
    const QString fifo = *c.setting ? harness.Data() + "/printer.fifo" : harness.Config() + "/talven/emulator.ini";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(fifo).path()));
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    if (*c.setting) {
        ASSERT_TRUE(harness.WriteEmulatorSettings(QByteArray("[Storage]\n") + c.setting + "=" + fifo.toUtf8() + "\n"));
    }
    ASSERT_TRUE(StartOnVirtualPrinter(harness));
    ASSERT_TRUE(harness.DropBatch("N;1\r\n"));
    if (*c.refusal) {
        ASSERT_TRUE(harness.AwaitBox());
        EXPECT_TRUE(QString::fromUtf8(harness.Boxes()).contains(fifo + ": " + c.refusal)) << harness.Boxes().toStdString();
    } else {
        ASSERT_TRUE(harness.Await([&] { return harness.Roll().contains("Нулевой чек"); })) << harness.Boxes().toStdString();
    }

    harness.Program().terminate();
    ASSERT_TRUE(harness.AwaitExit());
    EXPECT_EQ(harness.Program().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(harness.Program().exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, PrinterFileFifoTest,
                         ::testing::Values(FifoFile{"Roll", "Roll", "это не обычный файл"},
                                           FifoFile{"Journal", "Journal", ""},
                                           FifoFile{"State", "State", "это не обычный файл"},
                                           FifoFile{"Settings", "", "это не обычный файл"}),
                         [](const ::testing::TestParamInfo<FifoFile>& c) { return std::string(c.param.name); });

} // namespace
} // namespace talven::e2e
