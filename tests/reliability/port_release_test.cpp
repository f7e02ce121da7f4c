// The probe's exclusive claim on the line ends with every probe: batch after batch prints, for a
// shop's user as for the superuser, on talven-vline and on a line that another process keeps open.
// (The superuser passes a line's exclusive mark, so the mark itself is looked at after each batch.)
#include "tests/reliability/program_support.h"

#include <QFileInfo>

#include <optional>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace talven::e2e {
namespace {

// Whether the line still carries an exclusive mark; nothing when it cannot be told.
std::optional<bool> MarkedExclusive(const QString& device)
{
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    int exclusive = 0;
    const bool told = ::ioctl(fd, TIOCGEXCL, &exclusive) == 0;
    ::close(fd);
    return told ? std::optional<bool>(exclusive != 0) : std::nullopt;
}

struct Line {
    const char* name;
    bool virtualLine; // talven-vline; else a pseudo-terminal the test itself keeps open
};

void PrintTo(const Line& c, std::ostream* out) { *out << c.name; }

class PortReleaseTest : public ::testing::TestWithParam<Line> {
protected:
    // The program watching its exchange folder and probing the case's line.
    ::testing::AssertionResult StartOnTheLine()
    {
        if (!harness.IsValid())
            return ::testing::AssertionFailure() << "no profile";
        const int port = GetParam().virtualLine ? harness.StartVirtualLine() : harness.RegisterOwnLine();
        if (port < 0)
            return ::testing::AssertionFailure() << harness.Trouble().toStdString();
        harness.Store("OpenFile0", harness.Exchange());
        harness.Store("portNumber", port);
        return harness.Start() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "no start";
    }

    ProgramHarness harness;
};

TEST_P(PortReleaseTest, FourBatchesInARowAllPrint)
{
    ASSERT_TRUE(StartOnTheLine());
    for (int batch = 1; batch <= 4; ++batch) {
        ASSERT_TRUE(harness.DropBatch(Receipt));
        ASSERT_TRUE(harness.Await([&] { return ReceiptsPrinted(harness) == batch; }))
            << "batch " << batch << ": " << harness.Boxes().toStdString() << Describe(harness.Journal());
        // The printer's driver may still hold the line for its own talk; the probe's mark is looked
        // at once the program has let the line go.
        if (harness.Await([&] { return !ProbeListening(harness); }, 3000)) {
            EXPECT_NE(MarkedExclusive(LineDevice(harness)), std::optional<bool>(true)) << "after batch " << batch;
        }
    }
    EXPECT_TRUE(harness.Boxes().isEmpty()) << harness.Boxes().toStdString();
}

// The history's newest line cut into its fields.
QStringList LastHistoryLine(const ProgramHarness& harness)
{
    const QList<QByteArray> lines = ReadFile(harness.Data() + "/talven/history.log").trimmed().split('\n');
    return QString::fromUtf8(lines.last()).split('\t');
}

// A log-out or a service manager's stop in the middle of a probe: the batch stops at the end of the
// line whose probe it came in (the receipt's first sale, or a later line if the line had answered
// already) and is answered "interrupted" with the receipt it left open; the program ends by its
// closing steps and lets the line go; the next TALVEN on the line prints.
TEST_P(PortReleaseTest, TerminationDuringTheProbeEndsTheProgramAndLetsTheLineGo)
{
    ASSERT_TRUE(StartOnTheLine());
    ASSERT_TRUE(harness.DropBatch(Receipt));
    // The FlagFile goes just before the probe opens the line: the signal comes during the probe or
    // soon after the line has answered.
    ASSERT_TRUE(harness.AwaitFlagTaken());

    harness.Program().terminate();
    // Awaited with the test's own events running: its line answers the probe meanwhile.
    ASSERT_TRUE(harness.Await([&] { return !harness.Running(); }));
    EXPECT_EQ(harness.Program().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(harness.Program().exitCode(), 0);
    EXPECT_NE(MarkedExclusive(LineDevice(harness)), std::optional<bool>(true));
    // Which line's end it was tells whether the receipt was left begun; the answer says which.
    const QStringList stopped = LastHistoryLine(harness);
    ASSERT_EQ(stopped.size(), 11) << stopped.join('|').toStdString();
    EXPECT_EQ(stopped[1], "interrupted");
    const bool leftOpen = stopped[8] == "yes";
    EXPECT_EQ(stopped[7], leftOpen ? "0" : "1");
    EXPECT_EQ(ReceiptsPrinted(harness), leftOpen ? 0 : 1);

    // The printer annuls a receipt left begun when the next one begins: its sale is on the roll,
    // under "ЧЕК АННУЛИРОВАН", beside the receipt printed whole.
    ASSERT_TRUE(harness.Start());
    ASSERT_TRUE(harness.DropBatch(Receipt));
    EXPECT_TRUE(harness.Await([&] { return LastHistoryLine(harness)[1] == "printed"; }))
        << harness.Boxes().toStdString() << Describe(harness.Journal());
    EXPECT_EQ(LastHistoryLine(harness)[7], "1");
    EXPECT_EQ(harness.Roll().count("ЧЕК АННУЛИРОВАН"), leftOpen ? 1 : 0) << harness.Roll().toStdString();
    EXPECT_EQ(ReceiptsPrinted(harness), 2);
}

INSTANTIATE_TEST_SUITE_P(Lines, PortReleaseTest,
                         ::testing::Values(Line{"VirtualLine", true}, Line{"LineHeldOpenByAnotherProcess", false}),
                         [](const ::testing::TestParamInfo<Line>& c) { return std::string(c.param.name); });

} // namespace
} // namespace talven::e2e
