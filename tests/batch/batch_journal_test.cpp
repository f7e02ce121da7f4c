// The batch journal: a batch cut at any point gets exactly one answer at the next start, a record
// torn by the cut is recognised and ends what is read, and a document whose closing call was under
// way is told as in doubt, never as open or as closed.
#include "base/cp1251.h"
#include "batch/batch_history.h"
#include "batch/batch_journal.h"
#include "batch/batch_recovery.h"
#include "batch/sha256.h"
#include "tests/batch/batch_test_support.h"
#include "tests/support/time_zone.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <functional>

namespace talven::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::SizeIs;

// Thrown from a line to stand for a kill: the poll ends there, as the process would.
struct Killed {};

class BatchJournalTest : public BatchTest {
protected:
    void SetUp() override
    {
        BatchTest::SetUp();
        options.journalPath = Root() + "/data/talven/batch-journal";
        options.historyPath = Root() + "/data/talven/history.log";
        options.writeResultFile = true;
    }

    // Runs the batch until the line that kills it has run its steps up to the kill.
    void RunUntilKilled(std::size_t killedLine)
    {
        std::size_t line = 0;
        try {
            Poll([&](const std::string&) {
                if (++line == killedLine)
                    throw Killed{};
            });
        } catch (const Killed&) {
        }
    }

    // The journal of a batch of the CommandFile given, claimed and cut after the steps given, as the
    // poller and the interpreter write it; the FlagFile is gone, as the claim leaves it.
    void CutBatch(const std::string& commands, const std::function<void(BatchJournal&)>& steps,
                  const std::string& id = "")
    {
        Drop(commands);
        BatchRecord record;
        record.started = started_++;
        record.line = 1;
        record.commandFileHash = Sha256Hex(commands);
        record.id = id;
        BatchJournal journal(options.journalPath);
        journal.Claiming(record, Folder(), IdentifyFile(PathOf(FlagFileName)));
        std::filesystem::remove(PathOf(FlagFileName));
        steps(journal);
    }

    std::vector<std::string> History() const { return ReadHistory(options.historyPath); }
    std::string Result() const { return Cp1251Decoder().Decode(ReadAll(PathOf(ResultFileName))); }

private:
    std::time_t started_ = 1'000'000;
};

// A receipt (its first line opens it, the payment closes it), then a report.
const std::string ReceiptAndReport = "S;1;a;1;1;pc;1;1;0\r\nT;1;0;1\r\nX;1\r\n";
const std::string ThreeReports = "X;1\r\nX;1\r\nX;1\r\n";

TEST_F(BatchJournalTest, AKilledBatchIsToldAsInterruptedOnceWithTheDocumentsItClosed)
{
    Drop(ThreeReports);
    RunUntilKilled(2); // two reports printed
    EXPECT_THAT(History(), IsEmpty());

    const std::string told = RecoverJournalledBatch(options);
    EXPECT_THAT(told, HasSubstr("Пакет прерван"));
    EXPECT_THAT(told, HasSubstr("Закрыто документов: 2."));
    ASSERT_THAT(History(), SizeIs(1));
    EXPECT_THAT(History()[0], MatchesRegex(".*\tinterrupted\t2\t1\t0\t[0-9a-f]{64}\t.*\t2\tno\t\t.*"));
    EXPECT_THAT(Result(), HasSubstr("Status=interrupted\r\n"));
    EXPECT_THAT(Result(), HasSubstr("Documents=2\r\nOpenDocument=no\r\n"));

    // The next start finds nothing more to tell.
    EXPECT_EQ(RecoverJournalledBatch(options), "");
    EXPECT_THAT(History(), SizeIs(1));
}

TEST_F(BatchJournalTest, AReceiptLeftOpenIsSaid)
{
    Drop(ReceiptAndReport);
    RunUntilKilled(1);
    EXPECT_THAT(RecoverJournalledBatch(options), HasSubstr("Закрыто документов: 0, документ оставлен открытым"));
    EXPECT_THAT(Result(), HasSubstr("Line=1\r\n"));
    EXPECT_THAT(Result(), HasSubstr("Documents=0\r\nOpenDocument=yes\r\n"));
}

// Once told, the journal holds nothing: a later start must not find the batch to tell again.
TEST_F(BatchJournalTest, ABatchThatEndedIsTakenOutOfTheJournal)
{
    Drop(ReceiptAndReport);
    EXPECT_EQ(PollError(), "");
    EXPECT_TRUE(IsRegularFile(options.journalPath));
    EXPECT_EQ(ReadAll(options.journalPath), "");
    EXPECT_EQ(RecoverJournalledBatch(options), "");
    EXPECT_THAT(History(), ElementsAre(MatchesRegex(".*\tprinted\t0\t3\t.*\t2\tno\t\t.*")));
}

TEST_F(BatchJournalTest, ABatchKilledBeforeItsFlagFileWentIsNoBatch)
{
    Drop("X;1\r\n");
    BatchRecord record;
    BatchJournal(options.journalPath).Claiming(record, Folder(), IdentifyFile(PathOf(FlagFileName)));
    EXPECT_EQ(RecoverJournalledBatch(options), "");
    EXPECT_THAT(History(), IsEmpty());
    EXPECT_FALSE(IsRegularFile(PathOf(ResultFileName)));
}

// What the journal holds after each kind of cut, read back as the next start reads it.
struct Replay {
    const char* name;
    std::function<void(BatchJournal&)> steps;
    std::size_t documents;
    bool open;
    bool inDoubt;
    std::size_t line;
    bool ended;
};

void PrintTo(const Replay& c, std::ostream* out) { *out << c.name; }

class JournalReplay : public BatchJournalTest, public ::testing::WithParamInterface<Replay> {};

TEST_P(JournalReplay, TellsWhatTheBatchLeft)
{
    const Replay& c = GetParam();
    CutBatch("S;1;a;1;1;pc;1;1;0\r\nT;1;0;1\r\n", c.steps);
    const auto batch = ReadBatchJournal(options.journalPath);
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->record.documents, c.documents);
    EXPECT_EQ(batch->record.documentOpen && !batch->record.documentInDoubt, c.open);
    EXPECT_EQ(batch->record.documentInDoubt, c.inDoubt);
    EXPECT_EQ(batch->record.line, c.line);
    EXPECT_EQ(batch->ended, c.ended);
}

// Every status an ended batch can have comes back from the journal as it was told.
TEST_F(BatchJournalTest, AnEndedBatchIsToldWithItsOwnStatus)
{
    for (const BatchStatus status : {BatchStatus::Printed, BatchStatus::Failed, BatchStatus::Stopped,
                                     BatchStatus::NotRun, BatchStatus::Interrupted, BatchStatus::Unclaimed}) {
        BatchRecord record;
        record.started = 1'000'000;
        record.line = 1;
        {
            BatchJournal journal(options.journalPath);
            journal.Claiming(record, Folder(), std::nullopt);
            record.status = status;
            record.finished = 1'000'001;
            journal.Ended(record);
        }
        RecoverJournalledBatch(options);
        ASSERT_FALSE(History().empty());
        EXPECT_THAT(History().back(), HasSubstr(std::string("\t") + StatusName(status) + "\t")) << StatusName(status);
    }
    EXPECT_THAT(History(), SizeIs(6));
}

// The end that the quiet refusal leaves: the receipt's closing call returned, then the printer's
// code said it was not closed.
void RefusedByItsCode(BatchJournal& journal)
{
    journal.DocumentOpened(1);
    journal.DocumentClosing(2);
    journal.DocumentClosed(2);
    BatchRecord ended;
    ended.status = BatchStatus::Failed;
    ended.line = 2;
    ended.documentOpen = true;
    journal.Ended(ended);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, JournalReplay,
    ::testing::Values(
        Replay{"BeforeAnything", [](BatchJournal&) {}, 0, false, false, 1, false},
        Replay{"AReceiptBegun", [](BatchJournal& j) { j.DocumentOpened(1); }, 0, true, false, 1, false},
        Replay{"WhileTheReceiptCloses", [](BatchJournal& j) { j.DocumentOpened(1); j.DocumentClosing(2); }, 0, false,
               true, 2, false},
        Replay{"WhileAReportPrints", [](BatchJournal& j) { j.DocumentClosing(1); }, 0, false, true, 1, false},
        Replay{"AfterTheClosingCallReturned",
               [](BatchJournal& j) { j.DocumentOpened(1); j.DocumentClosing(2); j.DocumentClosed(2); }, 1, false,
               false, 2, false},
        Replay{"AReceiptAfterAReport",
               [](BatchJournal& j) { j.DocumentClosing(1); j.DocumentClosed(1); j.DocumentOpened(2); }, 1, true,
               false, 2, false},
        // The end's own count stands over the records before it.
        Replay{"EndedAfterTheCodeRefusedTheClosing", RefusedByItsCode, 0, true, false, 2, true}),
    [](const ::testing::TestParamInfo<Replay>& c) { return std::string(c.param.name); });

TEST_F(BatchJournalTest, ACutDuringTheClosingCallIsToldAsInDoubtNamingItsLine)
{
    CutBatch("ID;sale-7\r\nX;1\r\nS;1;a;1;1;pc;1;1;0\r\nT;1;0;1\r\n", [](BatchJournal& journal) {
        journal.DocumentClosing(2);
        journal.DocumentClosed(2);
        journal.DocumentOpened(3);
        journal.DocumentClosing(4);
    }, "sale-7");
    const std::string told = RecoverJournalledBatch(options);
    EXPECT_THAT(told, HasSubstr("Закрыл ли принтер документ строки 4, неизвестно."));
    EXPECT_THAT(told, HasSubstr("Закрыто документов: 1."));
    EXPECT_THAT(told, Not(HasSubstr("открытым")));
    EXPECT_THAT(Result(), HasSubstr("Status=interrupted\r\nLine=4\r\n"));
    EXPECT_THAT(Result(), HasSubstr("Message=Пакет прерван: TALVEN был остановлен до конца пакета. Закрыл ли принтер "
                                    "документ строки 4, неизвестно.\r\n"));
    EXPECT_THAT(Result(), HasSubstr("Documents=1\r\nOpenDocument=unknown\r\nId=sale-7\r\n"));
    EXPECT_THAT(History(), ElementsAre(MatchesRegex(".*\tinterrupted\t4\t3\t.*\t1\tunknown\tsale-7\t.*")));
}

struct DriverAccount {
    const char* name;
    bool report;                 // the document in doubt is a report; else a receipt
    std::optional<bool> closed;  // what the driver says of it
    const char* documents;
    const char* openDocument;
};

void PrintTo(const DriverAccount& c, std::ostream* out) { *out << c.name; }

class DocumentInDoubtAsked : public BatchJournalTest, public ::testing::WithParamInterface<DriverAccount> {};

// A driver that can tell whether it closed its last document settles the doubt before the answer.
TEST_P(DocumentInDoubtAsked, BeforeTheBatchIsAnswered)
{
    const DriverAccount& c = GetParam();
    CutBatch(c.report ? "X;1\r\n" : "N;1\r\n", [&](BatchJournal& journal) {
        if (!c.report)
            journal.DocumentOpened(1);
        journal.DocumentClosing(1);
    });
    std::size_t askedLine = 0;
    RecoveryContext context;
    context.documentClosed = [&](const JournalledBatch& batch) {
        askedLine = batch.record.line;
        return c.closed;
    };
    const RecoveredBatch recovered = RecoverBatch(options, context);
    EXPECT_TRUE(recovered.answered);
    EXPECT_EQ(askedLine, 1u);
    EXPECT_THAT(Result(), HasSubstr(std::string("Documents=") + c.documents + "\r\nOpenDocument=" + c.openDocument));
    EXPECT_EQ(recovered.message.find("неизвестно") != std::string::npos, !c.closed.has_value()) << recovered.message;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DocumentInDoubtAsked,
    ::testing::Values(DriverAccount{"TheReceiptClosed", false, true, "1", "no"},
                      DriverAccount{"TheReceiptStayedOpen", false, false, "0", "yes"},
                      DriverAccount{"TheReportPrinted", true, true, "1", "no"},
                      DriverAccount{"TheReportWasNotPrinted", true, false, "0", "no"},
                      DriverAccount{"TheDriverCannotTell", false, std::nullopt, "0", "unknown"}),
    [](const ::testing::TestParamInfo<DriverAccount>& c) { return std::string(c.param.name); });

// A record torn by a cut, at the end or in the middle, ends what is read: nothing after it was
// written whole before it.
TEST_F(BatchJournalTest, ATornRecordEndsTheReplay)
{
    Drop(ThreeReports);
    RunUntilKilled(2); // two documents closed
    const std::string whole = ReadAll(options.journalPath);
    // A cut in the middle of the last record (the second document's end) leaves the second in doubt.
    const std::size_t lastStart = whole.rfind('\n', whole.size() - 2) + 1;
    for (const std::size_t keep : {lastStart + 3, whole.size() - 1}) {
        std::ofstream(options.journalPath, std::ios::binary | std::ios::trunc) << whole.substr(0, keep);
        const auto batch = ReadBatchJournal(options.journalPath);
        ASSERT_TRUE(batch);
        EXPECT_EQ(batch->record.documents, 1u) << keep;
        EXPECT_TRUE(batch->record.documentInDoubt) << keep;
    }
    // A record whose bytes changed is as torn as a short one, and the whole records after it count
    // for nothing.
    std::string changed = whole;
    const std::size_t closingStart = whole.rfind('\n', lastStart - 2) + 1;
    changed[closingStart + 3] ^= 1;
    std::ofstream(options.journalPath, std::ios::binary | std::ios::trunc) << changed;
    const auto batch = ReadBatchJournal(options.journalPath);
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->record.documents, 1u);
    EXPECT_FALSE(batch->record.documentInDoubt);
}

// A folder, an id or a message may hold any character: each record stays one line.
TEST_F(BatchJournalTest, FieldsWithLineBreaksTabsAndBackslashesComeBackAsWritten)
{
    const std::string folder = Root() + "/ex\nchange\tC:\\kassa\\n\r";
    std::filesystem::create_directories(folder);
    BatchRecord record;
    record.started = 1'000'000;
    record.id = "id\\t";
    record.commandFileHash = "h";
    BatchJournal journal(options.journalPath);
    journal.Claiming(record, folder, std::nullopt);
    record.status = BatchStatus::Failed;
    record.message = "first line\nsecond\ttab \\ end\r";
    journal.Ended(record);

    const auto batch = ReadBatchJournal(options.journalPath);
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->folder, folder);
    EXPECT_EQ(batch->record.id, "id\\t");
    EXPECT_TRUE(batch->ended);
    EXPECT_EQ(batch->record.message, record.message);
}

// A long batch of reports leaves a journal far longer than a page: all of it is read.
TEST_F(BatchJournalTest, ALongBatchIsReadWhole)
{
    constexpr std::size_t Reports = 2000;
    CutBatch("X;1\r\n", [](BatchJournal& journal) {
        for (std::size_t line = 1; line <= Reports; ++line) {
            journal.DocumentClosing(line);
            journal.DocumentClosed(line);
        }
    });
    ASSERT_GT(std::filesystem::file_size(options.journalPath), 64u * 1024);
    const auto batch = ReadBatchJournal(options.journalPath);
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->record.documents, Reports);
    EXPECT_EQ(batch->record.line, Reports);
}

TEST_F(BatchJournalTest, IsTheUsersOwnAndRefusedWhenSomethingElseStandsInItsPlace)
{
    Drop("X;1\r\n");
    EXPECT_EQ(PollError(), "");
    struct stat status {};
    ASSERT_EQ(::stat(options.journalPath.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    std::filesystem::remove(options.journalPath);
    ASSERT_EQ(::mkfifo(options.journalPath.c_str(), 0600), 0);
    Drop("X;1\r\n");
    EXPECT_THAT(PollError(), HasSubstr(options.journalPath));
    EXPECT_THAT(DriverCalls(), ElementsAre("CloseFP", "CloseFP"))
        << "the refused journal stops the second batch before the printer is contacted";
    EXPECT_TRUE(IsRegularFile(PathOf(FlagFileName)));
}

TEST_F(BatchJournalTest, LeftoverTemporaryResultFilesOfAKilledBatchAreRemoved)
{
    Drop("X;1\r\n");
    RunUntilKilled(1);
    Write(std::string(ResultFileName) + ".a1B2c3", "[Batch]\r\n");
    Write(std::string(ResultFileName) + ".keep", "the writer's own");
    RecoverJournalledBatch(options);
    EXPECT_FALSE(IsRegularFile(PathOf(std::string(ResultFileName) + ".a1B2c3")));
    EXPECT_TRUE(IsRegularFile(PathOf(std::string(ResultFileName) + ".keep")));
}

// The writer goes on once it has an answer: the result file of a batch recovered at start may go
// into the folder only while the folder still holds that batch, and only if it was never given.
struct ResultCase {
    const char* name;
    bool ended;                          // the batch's end was recorded before the cut
    std::function<void(const std::string& folder)> writer; // what the writer did in the folder meanwhile
    bool written;
};

void PrintTo(const ResultCase& c, std::ostream* out) { *out << c.name; }

class RecoveredResultFile : public BatchJournalTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(RecoveredResultFile, IsWrittenOnlyForTheBatchStillThere)
{
    const ResultCase& c = GetParam();
    CutBatch("X;1\r\n", [&](BatchJournal& journal) {
        journal.DocumentClosing(1);
        journal.DocumentClosed(1);
        if (!c.ended)
            return;
        BatchRecord ended;
        ended.status = BatchStatus::Printed;
        ended.lines = 1;
        ended.documents = 1;
        ended.started = 1'000'000;
        ended.finished = 1'000'002;
        journal.Ended(ended);
    });
    c.writer(Folder());
    EXPECT_EQ(RecoverJournalledBatch(options).empty(), c.ended);
    EXPECT_EQ(IsRegularFile(PathOf(ResultFileName)), c.written);
    ASSERT_THAT(History(), SizeIs(1)) << "the answer is told all the same";
    EXPECT_THAT(History()[0], HasSubstr(c.ended ? "\tprinted\t" : "\tinterrupted\t"));
}

INSTANTIATE_TEST_SUITE_P(
    Writers, RecoveredResultFile,
    ::testing::Values(
        ResultCase{"CutBeforeItsEnd", false, [](const std::string&) {}, true},
        ResultCase{"TheNextCommandFileWritten", false,
                   [](const std::string& folder) {
                       std::filesystem::remove(folder + "/Check.inp");
                       std::ofstream(folder + "/Check.inp") << "N;1\r\n";
                   },
                   false},
        ResultCase{"TheCommandFileRemoved", false,
                   [](const std::string& folder) { std::filesystem::remove(folder + "/Check.inp"); }, false},
        ResultCase{"TheNextBatchAnnounced", false,
                   [](const std::string& folder) { std::ofstream(folder + "/beg-prn.fl") << ""; }, false},
        // Given before the cut, then read and removed by the writer: never given again.
        ResultCase{"EndedAndGiven", true, [](const std::string&) {}, false},
        ResultCase{"EndedAndCutWhileItWasWritten", true,
                   [](const std::string& folder) { std::ofstream(folder + "/Check.out.Zq81x0") << "[Batch]\r\n"; },
                   true}),
    [](const ::testing::TestParamInfo<ResultCase>& c) { return std::string(c.param.name); });

// The writer reads the recovered result as it reads its own CommandFile, and no one else can.
TEST_F(BatchJournalTest, TheRecoveredResultFileTakesTheCommandFilesReadBits)
{
    for (const auto& [commandFile, result] : {std::pair{0600u, 0600u}, std::pair{0640u, 0640u}}) {
        CutBatch("X;1\r\n", [](BatchJournal& journal) { journal.DocumentClosing(1); });
        ::chmod(PathOf(CommandFileName).c_str(), commandFile);
        RecoverJournalledBatch(options);
        struct stat status {};
        ASSERT_EQ(::stat(PathOf(ResultFileName).c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, result) << std::oct << commandFile;
        std::filesystem::remove(PathOf(ResultFileName));
    }
}


// Cut after the history took the answer and before the journal was emptied: the next start tells
// nothing, also under another time zone, and leaves the writer's folder alone.
TEST_F(BatchJournalTest, ABatchTheHistoryHoldsIsNotToldAgain)
{
    BatchRecord answer;
    CutBatch("X;1\r\n", [&](BatchJournal& journal) {
        journal.DocumentClosing(1);
        journal.DocumentClosed(1);
        answer.status = BatchStatus::Printed;
        answer.lines = 1;
        answer.documents = 1;
        answer.started = 1'000'000;
        answer.finished = 1'000'002;
        answer.commandFileHash = Sha256Hex("X;1\r\n");
        journal.Ended(answer);
    });
    {
        const TimeZone moscow("MSK-3");
        AppendToHistory(options.historyPath, answer);
    }
    const TimeZone utc("UTC0");
    EXPECT_EQ(RecoverJournalledBatch(options), "");
    EXPECT_THAT(History(), SizeIs(1));
    EXPECT_THAT(History()[0], HasSubstr("+03:00"));
    EXPECT_FALSE(IsRegularFile(PathOf(ResultFileName)));
    EXPECT_EQ(ReadAll(options.journalPath), "");

    // Another batch of the same file, begun another second, is no batch the history holds.
    CutBatch("X;1\r\n", [&](BatchJournal& journal) {
        answer.started += 1;
        journal.Ended(answer);
    });
    RecoverJournalledBatch(options);
    EXPECT_THAT(History(), SizeIs(2));
}

TEST_F(BatchJournalTest, ANewerAnnouncementKeepsTheInterruptedResultOutOfTheFolder)
{
    Drop("X;1\r\n");
    RunUntilKilled(1);
    Write(FlagFileName, "");
    EXPECT_THAT(RecoverJournalledBatch(options), HasSubstr("Пакет прерван"));
    EXPECT_FALSE(IsRegularFile(PathOf(ResultFileName)));
    EXPECT_THAT(History(), ElementsAre(MatchesRegex(".*\tinterrupted\t.*")));
}

TEST_F(BatchJournalTest, ARequestedEndStopsTheBatchAtTheNextLine)
{
    Drop(ThreeReports);
    Poll([&](const std::string&) { state.EndRequested = true; });
    EXPECT_THAT(ran, ElementsAre("X;1"));
    EXPECT_THAT(Result(), HasSubstr("Status=interrupted\r\nLine=1\r\n"));
    EXPECT_THAT(Result(), HasSubstr("Lines=1\r\nDocuments=1\r\nOpenDocument=no\r\n"));
}

} // namespace
} // namespace talven::testing
