// A printer file that would have held the program so that no termination signal (a service manager's
// stop, a log-out, Ctrl-C) could end it.
#include "tests/reliability/program_support.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace talven::e2e {
namespace {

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
