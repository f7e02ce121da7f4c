// The real program killed at the exact points where an answer is most easily lost or told twice
// (tests/reliability/kill_point.cpp puts the kill there): while the printer closes a document and
// right after, between the result file and the history, and while the next start gives the killed
// batch its answer. Every claimed batch has exactly one answer, and it agrees with the roll.
#include "tests/reliability/program_support.h"

#include <QFileInfo>

namespace talven::e2e {
namespace {

// The history's lines of the writer's batch id, cut into their fields.
QList<QStringList> Answers(const ProgramHarness& harness, const QString& id)
{
    QList<QStringList> answers;
    for (const QByteArray& line : ReadFile(harness.Data() + "/talven/history.log").split('\n')) {
        const QStringList fields = QString::fromUtf8(line).split('\t');
        if (fields.size() == 11 && fields[9] == id)
            answers.append(fields);
    }
    return answers;
}

// The writer's batch after the killed one.
const QByteArray NextBatch = "ID;next\r\nN;1\r\n";

// Documents of the roll: zero receipts and X reports, not those annulled.
qsizetype Printed(const ProgramHarness& harness)
{
    const QString roll = harness.Roll();
    return roll.count("Нулевой чек") - roll.count("ЧЕК АННУЛИРОВАН") + roll.count("X-ОТЧЕТ");
}

class CutWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.IsValid());
        harness.Store("OpenFile0", harness.Exchange());
        harness.Store("ProbePort", 0);
        harness.Store("ResultFile", 1);
        harness.SetEnvironment("LD_PRELOAD", QString(TALVEN_BOX_ANSWERER) + ":" + TALVEN_KILL_POINT);
        harness.SetEnvironment("TALVEN_TEST_RENAME_LOG", RenameLog());
    }

    // Starts the program to die at the point given (none when empty).
    void StartKilledAt(const QString& point)
    {
        harness.SetEnvironment("TALVEN_TEST_KILL_AT", point);
        ASSERT_TRUE(harness.Start());
    }

    // The program started again to its end, and a batch of the writer's run through it: once that
    // is answered, whatever the start had to tell is told.
    void StartAgainAndRunABatch()
    {
        StartKilledAt("");
        ASSERT_TRUE(harness.Await([&] { return QFileInfo::exists(ResultFile()) || !Answers(harness, "cut").isEmpty(); }));
        QFile::remove(ResultFile());
        ASSERT_TRUE(harness.DropBatch(NextBatch));
        ASSERT_TRUE(harness.Await([&] { return !Answers(harness, "next").isEmpty(); }))
            << harness.Errors().toStdString();
    }

    QString ResultFile() const { return harness.Exchange() + "/Check.out"; }
    QString RenameLog() const { return harness.Data() + "/renames"; }
    // How often a result file was put in place.
    qsizetype ResultsWritten() const { return ReadFile(RenameLog()).count("Check.out\n"); }

    ProgramHarness harness;
};

struct Window {
    const char* name;
    const char* batch;
    const char* killAt;
    const char* documents;
    const char* openDocument;
    qsizetype printed; // the roll's documents
};

void PrintTo(const Window& c, std::ostream* os) { *os << c.name; }

class KilledInADocument : public CutWindowTest, public ::testing::WithParamInterface<Window> {};

TEST_P(KilledInADocument, IsToldAsTheRollShowsIt)
{
    const Window& c = GetParam();
    StartKilledAt(c.killAt);
    ASSERT_TRUE(harness.DropBatch(c.batch));
    ASSERT_TRUE(harness.AwaitExit());
    ASSERT_EQ(harness.Program().exitStatus(), QProcess::CrashExit) << "not killed at " << c.killAt;
    EXPECT_EQ(Printed(harness), c.printed) << harness.Roll().toStdString();
    EXPECT_TRUE(Answers(harness, "cut").isEmpty());

    StartAgainAndRunABatch();
    const QList<QStringList> answers = Answers(harness, "cut");
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0][1], "interrupted");
    EXPECT_EQ(answers[0][7], c.documents);
    EXPECT_EQ(answers[0][8], c.openDocument);
    EXPECT_EQ(harness.Boxes().count('\n'), 1) << harness.Boxes().toStdString();
    EXPECT_TRUE(harness.Boxes().contains("Пакет прерван")) << harness.Boxes().toStdString();
    if (QString(c.openDocument) == "unknown") {
        EXPECT_TRUE(answers[0][6].contains("Закрыл ли принтер документ строки 2, неизвестно.")) << answers[0][6].toStdString();
    }
    EXPECT_EQ(ResultsWritten(), 2) << "the killed batch's, and the next one's";
}

INSTANTIATE_TEST_SUITE_P(
    Windows, KilledInADocument,
    ::testing::Values(
        // The closing call returned; the printer's error code is being read.
        Window{"AfterTheReceiptsClosingCallReturned", "ID;cut\r\nN;1\r\n", "after-line:\"args\":[\"EndChk\"", "1", "no", 1},
        Window{"WhileTheReceiptsClosingCallIsUnderWay", "ID;cut\r\nN;1\r\n", "line:\"args\":[\"EndChk\"", "0", "unknown",
               1},
        Window{"AfterTheReportReturned", "ID;cut\r\nX;1\r\n", "after-line:\"args\":[\"PrintReport\"", "1", "no", 1},
        Window{"WhileTheReportPrints", "ID;cut\r\nX;1\r\n", "line:\"args\":[\"PrintReport\"", "0", "unknown", 1},
        // The receipt holds its item; the next receipt annuls it.
        Window{"WhileTheReceiptsFirstItemIsTaken", "ID;cut\r\nN;1\r\n", "line:\"args\":[\"PrintComment\"", "0", "yes",
               0}),
    [](const ::testing::TestParamInfo<Window>& c) { return std::string(c.param.name); });

struct WriterCase {
    const char* name;
    bool removesTheAnswer;     // the writer read Check.out and removed it
    bool writesTheNextBatch;   // then wrote its next command file
};

void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

class KilledAfterTheResultFile : public CutWindowTest, public ::testing::WithParamInterface<WriterCase> {};

// The result file was in place, the history not yet written: the next start writes the history and
// never the result file again, which the writer may have read and removed already.
TEST_P(KilledAfterTheResultFile, IsNotToldAgain)
{
    const WriterCase& c = GetParam();
    StartKilledAt("renamed:Check.out");
    ASSERT_TRUE(harness.DropBatch("ID;cut\r\nN;1\r\n"));
    ASSERT_TRUE(harness.AwaitExit());
    ASSERT_EQ(harness.Program().exitStatus(), QProcess::CrashExit);
    ASSERT_TRUE(ReadFile(ResultFile()).contains("Status=printed\r\n"));
    if (c.removesTheAnswer)
        QFile::remove(ResultFile());
    if (c.writesTheNextBatch) {
        ASSERT_TRUE(WriteFile(harness.CommandFile(), NextBatch));
    }

    StartKilledAt("");
    ASSERT_TRUE(harness.Await([&] { return !Answers(harness, "cut").isEmpty(); })) << harness.Errors().toStdString();
    EXPECT_EQ(QFileInfo::exists(ResultFile()), !c.removesTheAnswer);
    if (c.writesTheNextBatch) {
        ASSERT_TRUE(WriteFile(harness.FlagFile(), ""));
    } else {
        QFile::remove(ResultFile());
        ASSERT_TRUE(harness.DropBatch(NextBatch));
    }
    ASSERT_TRUE(harness.Await([&] { return !Answers(harness, "next").isEmpty(); })) << harness.Errors().toStdString();
    EXPECT_TRUE(ReadFile(ResultFile()).contains("Id=next\r\n")) << ReadFile(ResultFile()).toStdString();
    EXPECT_EQ(ResultsWritten(), 2) << "the killed batch's once, and the next one's";
    const QList<QStringList> answers = Answers(harness, "cut");
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0][1], "printed");
    EXPECT_EQ(answers[0][7], "1");
    EXPECT_EQ(Printed(harness), 2);
    EXPECT_TRUE(harness.Boxes().isEmpty()) << harness.Boxes().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Writers, KilledAfterTheResultFile,
                         ::testing::Values(WriterCase{"TheWriterHasNotReadIt", false, false},
                                           WriterCase{"TheWriterRemovedIt", true, false},
                                           WriterCase{"TheWriterWentOn", true, true}),
                         [](const ::testing::TestParamInfo<WriterCase>& c) { return std::string(c.param.name); });

struct RecoveryCut {
    const char* name;
    const char* killAt; // in the start that answers the killed batch
    qsizetype boxes;    // how often the user was told: a start cut after the history's line tells no more
};

void PrintTo(const RecoveryCut& c, std::ostream* os) { *os << c.name; }

class KilledWhileTheStartAnswers : public CutWindowTest, public ::testing::WithParamInterface<RecoveryCut> {};

TEST_P(KilledWhileTheStartAnswers, TellsTheBatchOnce)
{
    const RecoveryCut& c = GetParam();
    StartKilledAt("line:\"args\":[\"EndChk\"");
    ASSERT_TRUE(harness.DropBatch("ID;cut\r\nN;1\r\n"));
    ASSERT_TRUE(harness.AwaitExit());
    StartKilledAt(c.killAt);
    ASSERT_TRUE(harness.AwaitExit());
    ASSERT_EQ(harness.Program().exitStatus(), QProcess::CrashExit) << "not killed at " << c.killAt;

    StartAgainAndRunABatch();
    const QList<QStringList> answers = Answers(harness, "cut");
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0][1], "interrupted");
    EXPECT_EQ(answers[0][8], "unknown");
    EXPECT_EQ(harness.Boxes().count("Пакет прерван"), c.boxes) << harness.Boxes().toStdString();
    EXPECT_EQ(ResultsWritten(), 2) << "the killed batch's once, and the next one's";
    EXPECT_EQ(Printed(harness), 2);
}

INSTANTIATE_TEST_SUITE_P(Points, KilledWhileTheStartAnswers,
                         ::testing::Values(RecoveryCut{"AfterTheResultFile", "renamed:Check.out", 1},
                                           RecoveryCut{"AfterTheHistory", "synced:history.log", 0}),
                         [](const ::testing::TestParamInfo<RecoveryCut>& c) { return std::string(c.param.name); });

} // namespace
} // namespace talven::e2e
