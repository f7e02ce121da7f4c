// Who a batch belongs to: the TALVEN that deletes its FlagFile. A batch whose FlagFile another program
// took is neither run nor answered here; one whose FlagFile cannot be deleted is pending, and says so.
#include "batch/batch_history.h"
#include "batch/batch_journal.h"
#include "tests/batch/batch_test_support.h"

#include <gmock/gmock.h>

#include <cstdio>

namespace talven::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::SizeIs;

const std::string PreviousResult = "[Batch]\r\nStatus=printed\r\nId=the-last-one\r\n";

std::string ClaimedByAnotherMessage(const std::string& flagFile)
{
    return "Пакет взяла другая программа: файл " + flagFile +
           " удалён не этим TALVEN, и этот TALVEN пакет не выполнял. Каталог обмена должен обслуживать только один "
           "TALVEN";
}

class BatchClaim : public BatchTest {
protected:
    void SetUp() override
    {
        BatchTest::SetUp();
        options.journalPath = Root() + "/data/talven/batch-journal";
        options.historyPath = Root() + "/data/talven/history.log";
        options.writeResultFile = true;
        options.reportToStandardError = true;
    }

    // The poll's error, and what it wrote to standard error besides.
    std::pair<std::string, std::string> PollTelling(const std::function<void(const std::string&)>& afterLine = {})
    {
        ::testing::internal::CaptureStderr();
        const std::string error = PollError(afterLine);
        return {error, ::testing::internal::GetCapturedStderr()};
    }

    std::vector<std::string> History() const { return ReadHistory(options.historyPath); }
    std::string Result() const { return ReadAll(PathOf(ResultFileName)); }
};

// What happens to the batch's files while this TALVEN reads it, after its first line.
enum class Meanwhile {
    FlagFileGone,          // another program claimed the batch
    FlagFileReplaced,      // ... ran it, and the writer announced its next batch
    CommandFileRewritten,  // the writer wrote its next batch over the one being read
};

struct TakenCase {
    const char* name;
    const char* commands; // the first line claims nothing; the second claims the batch
    Meanwhile meanwhile;
};

void PrintTo(const TakenCase& c, std::ostream* out) { *out << c.name; }

class TakenByAnother : public BatchClaim, public ::testing::WithParamInterface<TakenCase> {};

const std::string NextBatch = "ID;next\r\nX;1\r\nX;1\r\nX;1\r\nX;1\r\n";

TEST_P(TakenByAnother, StopsBeforeThePrinterTellingNothingButTheUserOnce)
{
    const TakenCase& c = GetParam();
    Drop(c.commands);
    Write(ResultFileName, PreviousResult); // the other program's answer, or the writer's last one
    const auto [error, told] = PollTelling([&](const std::string& line) {
        if (line != "ID;lost-1")
            return;
        if (c.meanwhile == Meanwhile::CommandFileRewritten) {
            Write(CommandFileName, NextBatch);
            return;
        }
        ASSERT_EQ(std::remove(PathOf(FlagFileName).c_str()), 0);
        if (c.meanwhile == Meanwhile::FlagFileReplaced)
            Write(FlagFileName, "");
    });

    const bool gone = c.meanwhile == Meanwhile::FlagFileGone;
    EXPECT_EQ(error, gone ? ClaimedByAnotherMessage(PathOf(FlagFileName)) : "");
    EXPECT_EQ(ran.size(), 2u) << "the claiming line ends the batch";
    EXPECT_THAT(DriverCalls(), IsEmpty());
    EXPECT_EQ(Result(), PreviousResult) << "neither removed nor written";
    EXPECT_THAT(History(), IsEmpty());
    EXPECT_THAT(told, Not(HasSubstr("talven: batch"))) << told;
    EXPECT_FALSE(ReadBatchJournal(options.journalPath)) << "nothing claimed";
    EXPECT_EQ(IsRegularFile(PathOf(FlagFileName)), !gone) << "a new announcement is left for its batch";

    // Told once: the next tick finds the announcement gone, or runs what is announced now.
    ran.clear();
    EXPECT_EQ(PollError(), "");
    const std::size_t next = c.meanwhile == Meanwhile::CommandFileRewritten ? 5u : 3u;
    EXPECT_EQ(ran.size(), gone ? 0u : next);
    EXPECT_FALSE(IsRegularFile(PathOf(FlagFileName)));
}

INSTANTIATE_TEST_SUITE_P(
    Claims, TakenByAnother,
    ::testing::Values(
        TakenCase{"AReportsFlagFileGone", "ID;lost-1\r\nX;1\r\nN;1\r\n", Meanwhile::FlagFileGone},
        TakenCase{"ASalesFlagFileGone", "ID;lost-1\r\nS;1;a;1;1;pc;1;1;0\r\nT;1;0;1\r\n", Meanwhile::FlagFileGone},
        TakenCase{"ACashMovementsFlagFileGone", "ID;lost-1\r\nI;1;1\r\nN;1\r\n", Meanwhile::FlagFileGone},
        TakenCase{"AnotherFlagFileInItsPlace", "ID;lost-1\r\nN;1\r\nX;1\r\n", Meanwhile::FlagFileReplaced},
        TakenCase{"AnotherFlagFileBeforeASale", "ID;lost-1\r\nS;1;a;1;1;pc;1;1;0\r\nT;1;0;1\r\n", Meanwhile::FlagFileReplaced},
        TakenCase{"TheNextBatchWrittenOverIt", "ID;lost-1\r\nZ;1;3\r\nX;1\r\n", Meanwhile::CommandFileRewritten}),
    [](const ::testing::TestParamInfo<TakenCase>& c) { return std::string(c.param.name); });

// A refused file whose FlagFile another program took is that program's to answer, as a batch is.
TEST_F(BatchClaim, ARefusedFileWhoseFlagFileWentIsNotAnsweredHere)
{
    Drop("ID;lost-2\r\nI;1;x\r\n");
    Write(ResultFileName, PreviousResult);
    ASSERT_TRUE(IsRegularFile(PathOf(FlagFileName)));
    // The check finds the bad line before any line runs; the FlagFile goes between the poll's look and
    // the claim, as it does when another TALVEN claims first.
    struct TakenAtTheBadLine : CommandFileCheck {
        std::unique_ptr<CommandFileCheck> check;
        std::string flagFile;
        bool CheckLine(std::size_t number, const std::string& line) override
        {
            if (line == "I;1;x")
                std::remove(flagFile.c_str());
            return check->CheckLine(number, line);
        }
        void CheckEnd() override { check->CheckEnd(); }
    };
    options.checkCommandFile = [&] {
        auto taken = std::make_unique<TakenAtTheBadLine>();
        taken->check = MakeCommandFileCheck(regional);
        taken->flagFile = PathOf(FlagFileName);
        return std::unique_ptr<CommandFileCheck>(std::move(taken));
    };
    EXPECT_EQ(PollTelling().first, ClaimedByAnotherMessage(PathOf(FlagFileName)));
    EXPECT_EQ(Result(), PreviousResult);
    EXPECT_THAT(History(), IsEmpty());
    EXPECT_FALSE(ReadBatchJournal(options.journalPath));
}

// The claim of this batch's own FlagFile, the one thing that makes the batch this TALVEN's.
TEST_F(BatchClaim, ABatchThatClaimsRemovesTheLastResultOnlyThen)
{
    Drop("ID;mine\r\nX;1\r\n");
    Write(ResultFileName, PreviousResult);
    std::vector<bool> resultThere;
    PollError([&](const std::string&) { resultThere.push_back(IsRegularFile(PathOf(ResultFileName))); });
    EXPECT_THAT(resultThere, ElementsAre(true, false));
    EXPECT_THAT(Result(), HasSubstr("Status=printed\r\n"));
    EXPECT_THAT(Result(), HasSubstr("Id=mine\r\n"));
}

// A batch whose FlagFile cannot be deleted is not claimed: it is pending, never "failed", and runs once
// the folder lets the FlagFile go. Its answer is told once, then at the 10th repeat with the count.
struct PendingCase {
    const char* name;
    const char* commands;
    const char* line;   // the line that came to claim the batch
    const char* message; // once the FlagFile can be deleted
    const char* status;
};

void PrintTo(const PendingCase& c, std::ostream* out) { *out << c.name; }

class PendingBatch : public BatchClaim, public ::testing::WithParamInterface<PendingCase> {};

TEST_P(PendingBatch, IsUnclaimedUntilItsFlagFileGoes)
{
    const PendingCase& c = GetParam();
    options.writeResultFile = false; // the folder that keeps the FlagFile keeps Check.out out too
    Drop(c.commands);
    {
        const UndeletableFolder guard(Folder());
        if (!guard.Active())
            GTEST_SKIP() << NoUndeletableFolder;
        const std::string notDeleted = "Не удалось удалить файл " + PathOf(FlagFileName);
        for (int tick = 0; tick < 10; ++tick) // the first, and nine repeats
            EXPECT_EQ(PollError(), notDeleted);
        EXPECT_THAT(History(), ElementsAre(MatchesRegex(std::string(".*\tunclaimed\t") + c.line + "\t0\t.*\t0\tno\t.*")));
        EXPECT_EQ(PollError(), notDeleted);
        ASSERT_THAT(History(), SizeIs(2));
        EXPECT_THAT(History()[1], HasSubstr("(повторилось 10 раз)"));
        EXPECT_THAT(DriverCalls(), IsEmpty());
    }
    EXPECT_EQ(PollError(), c.message);
    EXPECT_FALSE(IsRegularFile(PathOf(FlagFileName)));
    ASSERT_THAT(History(), SizeIs(3));
    EXPECT_THAT(History()[2], HasSubstr(std::string("\t") + c.status + "\t"));
    EXPECT_EQ(PollError(), "");
    EXPECT_THAT(History(), SizeIs(3));
}

INSTANTIATE_TEST_SUITE_P(
    Claims, PendingBatch,
    ::testing::Values(PendingCase{"AReport", "X;1\r\n", "1", "", "printed"},
                      PendingCase{"ARefusedFile", "X;1\r\nI;1;x\r\n", "2", "'x' is not a valid floating point value",
                                  "failed"}),
    [](const ::testing::TestParamInfo<PendingCase>& c) { return std::string(c.param.name); });

} // namespace
} // namespace talven::testing
