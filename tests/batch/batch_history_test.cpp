// The history of batches: whole lines appended, torn lines skipped, the newest kept when trimmed; and
// the digest that names the CommandFile a batch ran.
#include "batch/batch_history.h"
#include "batch/sha256.h"
#include "tests/batch/batch_test_support.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

namespace talven::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::SizeIs;

BatchRecord Failed(std::size_t line, const std::string& message)
{
    BatchRecord record;
    record.status = BatchStatus::Failed;
    record.line = line;
    record.message = message;
    record.commandFileHash = Sha256Hex("X;1\r\n");
    record.lines = line - 1;
    return record;
}

class BatchHistory : public BatchTest {
protected:
    std::string History() const { return Root() + "/data/talven/history.log"; }
};

TEST_F(BatchHistory, EachBatchAddsOneLineThatPersonAndProgramCanRead)
{
    options.historyPath = History();
    Drop("N;1\r\nI;1;x\r\n");
    PollError();
    Drop("X;1\r\n");
    PollError();
    const std::vector<std::string> lines = ReadHistory(History());
    ASSERT_THAT(lines, SizeIs(2));
    EXPECT_THAT(lines[0], MatchesRegex("[-0-9T:+]+\tfailed\t2\t0\t0\t" + Sha256Hex("N;1\r\nI;1;x\r\n") +
                                       "\t'x' is not a valid floating point value\\.\t0\tno\t\t[-0-9T:+]+"));
    EXPECT_THAT(lines[1], MatchesRegex("[-0-9T:+]+\tprinted\t0\t1\t0\t" + Sha256Hex("X;1\r\n") + "\t\t1\tno\t\t[-0-9T:+]+"));
}

TEST_F(BatchHistory, AnUnchangedBatchThatClaimedNothingIsRecordedOnce)
{
    options.historyPath = History();
    Drop("");
    Poll();
    Poll();
    EXPECT_THAT(ReadHistory(History()), ElementsAre(MatchesRegex(".*\tnot-run\t.*")));
}

TEST_F(BatchHistory, EveryOutcomeAlsoGoesToStandardErrorAsOneLine)
{
    options.reportToStandardError = true;
    Drop("X;1\r\nI;1;a\r\n");
    ::testing::internal::CaptureStderr();
    PollError();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(said, MatchesRegex("talven: batch [-0-9T:+]+\tfailed\t2\t0\t0\t[0-9a-f]{64}\t'a' is not a valid "
                                   "floating point value\\.\t0\tno\t\t[-0-9T:+]+\n"));
}

TEST_F(BatchHistory, MessageLineBreaksDoNotSplitTheLine)
{
    AppendToHistory(History(), Failed(3, "Нет\r\nбумаги\tсовсем"));
    EXPECT_THAT(ReadHistory(History()), ElementsAre(MatchesRegex(".*\tНет  бумаги совсем\\.\t.*")));
}

TEST_F(BatchHistory, ATornLastLineIsSkippedAndTheNextLineStaysWhole)
{
    AppendToHistory(History(), Failed(1, "first"));
    const std::string whole = ReadAll(History());
    std::ofstream(History(), std::ios::binary | std::ios::app) << whole.substr(0, whole.size() / 2);
    EXPECT_THAT(ReadHistory(History()), SizeIs(1));
    AppendToHistory(History(), Failed(2, "second"));
    EXPECT_THAT(ReadHistory(History()),
                ElementsAre(MatchesRegex(".*\tfailed\t1\t.*first\\.\t.*"),
                            MatchesRegex(".*\tfailed\t2\t.*second\\.\t.*")));
}

TEST_F(BatchHistory, IsTrimmedToItsLimitKeepingTheNewest)
{
    for (std::size_t line = 1; line <= 5; ++line)
        AppendToHistory(History(), Failed(line, "line " + std::to_string(line)), 3);
    EXPECT_THAT(ReadHistory(History()), ElementsAre(MatchesRegex(".*line 3\\.\t.*"), MatchesRegex(".*line 4\\.\t.*"),
                                                    MatchesRegex(".*line 5\\.\t.*")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Root() + "/data/talven"), {}), 1)
        << "no temporary file stays";
}

TEST_F(BatchHistory, IsTrimmedToExactlyItsLimitAndStaysTheUsersOwn)
{
    for (std::size_t line = 1; line <= 12; ++line)
        AppendToHistory(History(), Failed(line, "line " + std::to_string(line)), 10);
    const std::vector<std::string> lines = ReadHistory(History());
    ASSERT_THAT(lines, SizeIs(10));
    EXPECT_THAT(lines.front(), MatchesRegex(".*line 3\\.\t.*"));
    EXPECT_EQ(std::filesystem::status(History()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(BatchHistory, AHugeHistoryIsReadOnlyFromItsEndAndCutToItsLimit)
{
    AppendToHistory(History(), Failed(1, "first"));
    // Three gibibytes that take no disk: a reader of the whole file would take the memory.
    std::filesystem::resize_file(History(), 3ull << 30);
    AppendToHistory(History(), Failed(2, "after the gap"));
    EXPECT_THAT(ReadHistory(History()), ElementsAre(MatchesRegex(".*after the gap\\.\t.*")));
    EXPECT_LT(std::filesystem::file_size(History()), 4096u);
}

TEST_F(BatchHistory, AFifoInItsPlaceIsRefusedWithoutWaiting)
{
    std::filesystem::create_directories(Root() + "/data/talven");
    ASSERT_EQ(::mkfifo(History().c_str(), 0600), 0);
    EXPECT_THAT(ErrorOf([&] { AppendToHistory(History(), Failed(1, "x")); }), HasSubstr(History()));
    EXPECT_THAT(ErrorOf([&] { ReadHistory(History()); }), HasSubstr(History()));
}

// A place the outcome cannot be written to is told in addition to the batch's own answer, and the
// other places still get the outcome.
TEST_F(BatchHistory, AnOutcomeThatCannotBeWrittenIsToldWithWhatPrinted)
{
    options.historyPath = History();
    options.writeResultFile = true;
    std::filesystem::create_directory(PathOf(ResultFileName));
    Drop("X;1\r\n");
    const std::string error = PollError();
    EXPECT_THAT(error, HasSubstr("Итог пакета не записан: Cannot write file \"" + PathOf(ResultFileName)));
    EXPECT_THAT(error, HasSubstr("Итог: printed, закрыто документов: 1."));
    EXPECT_THAT(ReadHistory(History()), ElementsAre(MatchesRegex(".*\tprinted\t.*")));

    // A failing batch keeps its own error first.
    std::filesystem::remove(PathOf(ResultFileName));
    std::filesystem::remove(History());
    std::filesystem::create_directory(History());
    Drop("X;1\r\nI;1;x\r\n");
    EXPECT_THAT(PollError(), MatchesRegex("'x' is not a valid floating point value\n"
                                          "Итог пакета не записан: Cannot write file .*Итог: failed.*"));
    EXPECT_TRUE(IsRegularFile(PathOf(ResultFileName)));
}

TEST_F(BatchHistory, AFlagFileThatCannotBeDeletedIsToldOnceThenWithItsCount)
{
    options.historyPath = History();
    Drop("X;1\r\n");
    const UndeletableFolder guard(Folder());
    if (!guard.Active())
        GTEST_SKIP() << NoUndeletableFolder;
    for (int tick = 0; tick < 10; ++tick) // the first, and nine repeats
        EXPECT_THAT(PollError(), HasSubstr("Не удалось удалить файл"));
    EXPECT_THAT(ReadHistory(History()), SizeIs(1));
    EXPECT_THAT(PollError(), HasSubstr("Не удалось удалить файл")); // the tenth repeat
    EXPECT_THAT(ReadHistory(History()),
                ElementsAre(MatchesRegex(".*\tunclaimed\t1\t.*"), MatchesRegex(".*[(]повторилось 10 раз[)]\t.*")));
}

} // namespace
} // namespace talven::testing
