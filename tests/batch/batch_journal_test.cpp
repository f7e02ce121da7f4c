// The batch journal: a batch cut at any point gets exactly one answer at the next start, and a record
// torn by the cut is recognised and ignored.
#include "batch/batch_history.h"
#include "batch/batch_journal.h"
#include "batch/batch_recovery.h"
#include "tests/batch/batch_test_support.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

namespace talven::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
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

    std::vector<std::string> History() const { return ReadHistory(options.historyPath); }
    std::string Result() const { return ReadAll(PathOf(ResultFileName)); }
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

TEST_F(BatchJournalTest, ABatchThatEndedLeavesNothingToRecover)
{
    Drop(ReceiptAndReport);
    EXPECT_EQ(PollError(), "");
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

TEST_F(BatchJournalTest, ABatchThatEndedButWasNotToldIsToldAsItEnded)
{
    BatchRecord record;
    record.started = 1'000'000;
    record.line = 1;
    {
        BatchJournal journal(options.journalPath);
        journal.Claiming(record, Folder(), std::nullopt);
        journal.DocumentOpened(1);
        journal.DocumentClosed(1);
        record.status = BatchStatus::Printed;
        record.line = 0;
        record.lines = 1;
        record.documents = 1;
        record.finished = 1'000'003;
        journal.Ended(record);
    }
    EXPECT_EQ(RecoverJournalledBatch(options), "");
    EXPECT_THAT(History(), ElementsAre(MatchesRegex(".*\tprinted\t0\t1\t.*\t1\tno\t\t.*")));
    EXPECT_THAT(Result(), HasSubstr("Status=printed\r\n"));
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

TEST_F(BatchJournalTest, ATornLastRecordIsIgnored)
{
    Drop(ThreeReports);
    RunUntilKilled(2); // two documents closed
    const std::string whole = ReadAll(options.journalPath);
    // A cut in the middle of the last record (the second document's end) leaves one document known.
    const std::size_t lastStart = whole.rfind('\n', whole.size() - 2) + 1;
    for (const std::size_t keep : {lastStart + 3, whole.size() - 1}) {
        std::ofstream(options.journalPath, std::ios::binary | std::ios::trunc) << whole.substr(0, keep);
        const auto batch = ReadBatchJournal(options.journalPath);
        ASSERT_TRUE(batch);
        EXPECT_EQ(batch->record.documents, 1u) << keep;
        EXPECT_TRUE(batch->record.documentOpen) << keep;
    }
    // A record whose bytes changed is as torn as a short one.
    std::string changed = whole;
    changed[lastStart + 7] ^= 1;
    std::ofstream(options.journalPath, std::ios::binary | std::ios::trunc) << changed;
    EXPECT_EQ(ReadBatchJournal(options.journalPath)->record.documents, 1u);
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
