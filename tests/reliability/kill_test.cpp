// The program killed in the middle of a batch and started again, and the serial line killed in the
// middle of the probe's wait.
#include "tests/reliability/program_support.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <map>
#include <random>

namespace talven::e2e {
namespace {

// The virtual printer's fault that keeps a document's effect and never lets its paper out.
const QByteArray StallPrinting = "[Faults]\nStallPrinting=1\n";

// A call of that name in the journal.
bool Called(const ProgramHarness& harness, const QString& name) { return CallNames(harness.Journal()).contains(name); }

struct KillPoint {
    const char* name;
    bool shiftOpenBefore; // a batch before this one opened the shift, so that the receipt prints first
    const char* killAfter; // the call the journal shows when the program is killed; empty: the probe listens
    const char* openDocument; // what the interrupted outcome says of the receipt: open, or in doubt
};

// The history's newest line cut into its fields.
QStringList LastHistoryLine(const ProgramHarness& harness)
{
    const QList<QByteArray> lines = ReadFile(harness.Data() + "/talven/history.log").trimmed().split('\n');
    return QString::fromUtf8(lines.last()).split('\t');
}

// After a restart the killed batch has its one answer: the history says "interrupted" and the user
// is told once.
void ExpectInterrupted(const ProgramHarness& harness, const char* openDocument)
{
    const QStringList fields = LastHistoryLine(harness);
    ASSERT_EQ(fields.size(), 11) << fields.join('|').toStdString();
    EXPECT_EQ(fields[1], "interrupted");
    EXPECT_EQ(fields[7], "0");
    EXPECT_EQ(fields[8], openDocument);
    EXPECT_EQ(harness.Boxes().count('\n'), 1) << harness.Boxes().toStdString();
    EXPECT_TRUE(harness.Boxes().contains("Пакет прерван")) << harness.Boxes().toStdString();
}

void PrintTo(const KillPoint& c, std::ostream* os) { *os << c.name; }

class KilledProgramTest : public ::testing::TestWithParam<KillPoint> {
protected:
    ProgramHarness harness;
};

// The printer stalls while printing (the virtual printer's fault for it), so the batch cannot end
// before the kill wherever the kill falls.
TEST_P(KilledProgramTest, BatchIsNotRunAgainAfterARestart)
{
    const KillPoint& c = GetParam();
    ASSERT_TRUE(StartOnVirtualPrinter(harness));
    if (c.shiftOpenBefore) {
        ASSERT_TRUE(harness.DropBatch("N;1\r\n"));
        ASSERT_TRUE(harness.Await([&] { return CallNames(harness.Journal()).endsWith("CloseFP"); }));
    }
    ASSERT_TRUE(harness.WriteEmulatorSettings(StallPrinting));
    const qsizetype before = harness.Journal().size();
    ASSERT_TRUE(harness.DropBatch(Receipt));
    ASSERT_TRUE(harness.Await([&] { return *c.killAfter ? Called(harness, c.killAfter) : ProbeListening(harness); }))
        << Describe(harness.Journal());
    harness.Program().kill();
    ASSERT_TRUE(harness.AwaitExit());
    const QList<QJsonObject> atKill = harness.Journal();
    if (!*c.killAfter) {
        EXPECT_EQ(atKill.size(), before) << Describe(atKill);
    }

    // Started again with a printer that prints: the FlagFile was claimed, the batch does not come back.
    ASSERT_TRUE(harness.WriteEmulatorSettings(""));
    ASSERT_TRUE(harness.Start());
    LetTicksPass(harness);
    EXPECT_EQ(harness.Journal().size(), atKill.size()) << Describe(harness.Journal());
    EXPECT_FALSE(QFileInfo::exists(harness.FlagFile()));
    EXPECT_EQ(ReceiptsPrinted(harness), 0);
    ExpectInterrupted(harness, c.openDocument);

    // The next batch runs, once, also after a kill in the probe's wait (the line's claim died with the
    // program); the killed one's sales are still not repeated.
    const qsizetype sales = CallNames(atKill).count("FullProd");
    ASSERT_TRUE(harness.DropBatch("N;1\r\n"));
    ASSERT_TRUE(harness.Await([&] { return CallNames(harness.Journal()).mid(atKill.size()).endsWith("CloseFP"); }))
        << Describe(harness.Journal());
    LetTicksPass(harness);
    const QStringList after = CallNames(harness.Journal()).mid(atKill.size());
    EXPECT_EQ(after.count("ExecProcFP PrintComment"), 1) << after.join(' ').toStdString();
    EXPECT_EQ(CallNames(harness.Journal()).count("FullProd"), sales);
}

INSTANTIATE_TEST_SUITE_P(Points, KilledProgramTest,
                         ::testing::Values(KillPoint{"DuringTheProbesWait", false, "", "no"},
                                           KillPoint{"WhileTheShiftOpens", false, "ModelFP", "no"},
                                           KillPoint{"WhileTheReceiptPrints", true, "Oplata", "unknown"}),
                         [](const ::testing::TestParamInfo<KillPoint>& point) { return std::string(point.param.name); });

// What "PRAGMA integrity_check" says of the virtual printer's state.
std::string StateCheck(const ProgramHarness& harness)
{
    const QByteArray path = (harness.Data() + "/talven/emulator/state.sqlite").toLocal8Bit();
    sqlite3* state = nullptr;
    std::string verdict = "cannot be opened";
    if (sqlite3_open_v2(path.constData(), &state, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* check = nullptr;
        if (sqlite3_prepare_v2(state, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
            sqlite3_step(check) == SQLITE_ROW)
            verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
        sqlite3_finalize(check);
    }
    sqlite3_close(state);
    return verdict;
}

struct ReportKill {
    const char* name;
    const char* batch;
    const char* call; // the report's call
};

void PrintTo(const ReportKill& c, std::ostream* os) { *os << c.name; }

class KilledDuringReportTest : public ::testing::TestWithParam<ReportKill> {
protected:
    ProgramHarness harness;
};

// Killed while the printer prints a report (it stalls in printing, so the report never returns, and
// the journal shows the report session's last call before it): the printer's state stays whole, the
// report is not run again and is told as in doubt, and the printer takes the next document.
TEST_P(KilledDuringReportTest, PrinterStateStaysWholeAndTheReportIsNotRepeated)
{
    const ReportKill& c = GetParam();
    ASSERT_TRUE(StartOnVirtualPrinter(harness));
    ASSERT_TRUE(harness.DropBatch("N;1\r\n"));
    ASSERT_TRUE(harness.Await([&] { return CallNames(harness.Journal()).endsWith("CloseFP"); }));
    ASSERT_TRUE(harness.WriteEmulatorSettings(StallPrinting));
    ASSERT_TRUE(harness.DropBatch(c.batch));
    ASSERT_TRUE(harness.Await([&] { return CallNames(harness.Journal()).count("ModelFP") == 2; }))
        << Describe(harness.Journal());
    harness.Program().kill();
    ASSERT_TRUE(harness.AwaitExit());
    EXPECT_EQ(StateCheck(harness), "ok");
    const qsizetype reports = CallNames(harness.Journal()).count(c.call);

    ASSERT_TRUE(harness.WriteEmulatorSettings(""));
    ASSERT_TRUE(harness.Start());
    LetTicksPass(harness);
    EXPECT_EQ(CallNames(harness.Journal()).count(c.call), reports);
    ExpectInterrupted(harness, "unknown");
    ASSERT_TRUE(harness.DropBatch("X;1\r\n"));
    ASSERT_TRUE(harness.Await([&] { return CallNames(harness.Journal()).count("ExecProcFP PrintReport") > reports; }))
        << Describe(harness.Journal()) << harness.Boxes().toStdString();
    EXPECT_EQ(StateCheck(harness), "ok");
    EXPECT_EQ(harness.Boxes().count('\n'), 1) << harness.Boxes().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Reports, KilledDuringReportTest,
                         ::testing::Values(ReportKill{"ZReport", "Z;1;22\r\n", "ExecProcFP PrintReport"},
                                           ReportKill{"FiscalMemoryReport", "R;1;1;1\r\n", "ExecProcFP FMReport"}),
                         [](const ::testing::TestParamInfo<ReportKill>& kill) { return std::string(kill.param.name); });

// The history's lines by the writer's batch id.
std::multimap<QString, QStringList> HistoryById(const ProgramHarness& harness)
{
    std::multimap<QString, QStringList> lines;
    for (const QByteArray& line : ReadFile(harness.Data() + "/talven/history.log").split('\n')) {
        const QStringList fields = QString::fromUtf8(line).split('\t');
        if (fields.size() == 11 && !fields[9].isEmpty())
            lines.emplace(fields[9], fields);
    }
    return lines;
}

struct KillLoop {
    const char* name;
    bool probe;       // the probe listens before the printer is contacted
    int kills;
    unsigned seed;
};

void PrintTo(const KillLoop& c, std::ostream* os) { *os << c.name; }

class KillLoopTest : public ::testing::TestWithParam<KillLoop> {
protected:
    ProgramHarness harness;
};

// Killed again and again at a point drawn from a seeded count of the printer's calls: every batch
// whose FlagFile was claimed gets exactly one answer, and the answers agree with the roll.
TEST_P(KillLoopTest, EveryClaimedBatchGetsExactlyOneAnswer)
{
    const KillLoop& c = GetParam();
    harness.Store("ProbePort", c.probe ? 1 : 0);
    harness.Store("ResultFile", 1);
    ASSERT_TRUE(StartOnVirtualPrinter(harness));
    // Two zero receipts and a report: about 30 calls of the printer's journal.
    const QByteArray commands = "N;1\r\nN;1\r\nX;1\r\n";
    std::mt19937 draw(c.seed);
    std::uniform_int_distribution<int> callsBeforeKill(0, 34);
    std::vector<QString> claimed;
    for (int kill = 0; kill < c.kills; ++kill) {
        if (!harness.Running()) {
            ASSERT_TRUE(harness.Start());
        }
        // A batch the kill caught before its claim runs now, as the writer waits for it.
        if (QFileInfo::exists(harness.FlagFile())) {
            ASSERT_TRUE(harness.AwaitFlagTaken()) << kill;
        }
        const QString id = QString("kill-%1").arg(kill);
        const qsizetype before = harness.Journal().size();
        ASSERT_TRUE(harness.DropBatch("ID;" + id.toUtf8() + "\r\n" + commands));
        claimed.push_back(id);
        const int calls = callsBeforeKill(draw);
        harness.Await([&] { return harness.Journal().size() >= before + calls || HistoryById(harness).count(id) > 0; });
        harness.Program().kill();
        ASSERT_TRUE(harness.AwaitExit());
    }
    // The last batch, if the kill came before its claim, runs now; every answer is in.
    ASSERT_TRUE(harness.Start());
    ASSERT_TRUE(harness.Await([&] { return HistoryById(harness).count(claimed.back()) > 0; }))
        << harness.Errors().toStdString();
    LetTicksPass(harness);

    const std::multimap<QString, QStringList> history = HistoryById(harness);
    qsizetype documents = 0;
    qsizetype inDoubt = 0;
    for (const QString& id : claimed) {
        ASSERT_EQ(history.count(id), 1u) << id.toStdString();
        const QStringList& fields = history.find(id)->second;
        EXPECT_TRUE(QStringList({"printed", "interrupted"}).contains(fields[1])) << fields.join('|').toStdString();
        documents += fields[7].toInt();
        inDoubt += fields[8] == "unknown" ? 1 : 0;
    }
    EXPECT_EQ(history.size(), claimed.size());
    // Only a document whose closing call the kill caught may be on the roll besides those counted; a
    // receipt left open is not (one annulled later shows as annulled, never as a zero receipt).
    const QString roll = harness.Roll();
    const qsizetype printed = roll.count("Нулевой чек") - roll.count("ЧЕК АННУЛИРОВАН") + roll.count("X-ОТЧЕТ");
    EXPECT_GE(printed, documents) << roll.toStdString();
    EXPECT_LE(printed, documents + inDoubt) << roll.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Seeds, KillLoopTest,
                         ::testing::Values(KillLoop{"ProbeOff", false, 90, 18}, KillLoop{"ProbeOn", true, 10, 81}),
                         [](const ::testing::TestParamInfo<KillLoop>& loop) { return std::string(loop.param.name); });

// The line's other end goes away while the probe listens: no error, no crash, and a batch on a line
// started again runs once.
TEST(KilledLineTest, ProbeEndsWithoutAnErrorAndTheNextLineWorks)
{
    ProgramHarness harness;
    ASSERT_TRUE(harness.IsValid());
    const int port = harness.StartVirtualLine();
    ASSERT_GE(port, 0);
    harness.Store("OpenFile0", harness.Exchange());
    harness.Store("portNumber", port);
    ASSERT_TRUE(harness.Start());
    ASSERT_TRUE(harness.DropBatch("N;1\r\n"));
    ASSERT_TRUE(harness.Await([&] { return ProbeListening(harness); }));
    harness.KillVirtualLine();
    LetTicksPass(harness);
    ASSERT_TRUE(harness.Running());
    // Whether a byte came before the line went decides whether the zero receipt printed; once at most.
    const qsizetype printed = CallNames(harness.Journal()).count("ExecProcFP PrintComment");
    EXPECT_LE(printed, 1);
    EXPECT_TRUE(harness.Boxes().isEmpty()) << harness.Boxes().toStdString();

    ASSERT_EQ(harness.StartVirtualLine(), port);
    ASSERT_TRUE(harness.DropBatch("N;1\r\n"));
    ASSERT_TRUE(harness.Await([&] { return CallNames(harness.Journal()).count("ExecProcFP PrintComment") > printed; }))
        << Describe(harness.Journal()) << harness.Boxes().toStdString();
    LetTicksPass(harness);
    EXPECT_EQ(CallNames(harness.Journal()).count("ExecProcFP PrintComment"), printed + 1);
    EXPECT_TRUE(harness.Boxes().isEmpty()) << harness.Boxes().toStdString();
    EXPECT_FALSE(harness.Errors().contains("TALVEN error")) << harness.Errors().toStdString();
}

} // namespace
} // namespace talven::e2e
