// The history of batches: whole lines appended, torn lines skipped, the newest kept when trimmed; and
// the digest that names the CommandFile a batch ran.
#include "batch/batch_history.h"
#include "batch/durable_file.h"
#include "batch/sha256.h"
#include "tests/batch/batch_test_support.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

struct LineSize {
    const char* name;
    std::size_t idBytes;      // each id is a number padded to this size
    std::string idPadding;    // a character the padding repeats
    std::size_t messageBytes;
};

void PrintTo(const LineSize& c, std::ostream* out) { *out << c.name; }

class BatchHistoryLimit : public BatchHistory, public ::testing::WithParamInterface<LineSize> {
protected:
    BatchRecord Numbered(std::size_t number) const
    {
        const LineSize& c = GetParam();
        BatchRecord record = Failed(1, "");
        record.id = std::to_string(number) + "-";
        while (record.id.size() + c.idPadding.size() <= c.idBytes)
            record.id += c.idPadding;
        while (record.message.size() < c.messageBytes)
            record.message += "Нет бумаги. ";
        return record;
    }
};

// However long the lines, the history keeps its 1,000 batches and finds each of them.
TEST_P(BatchHistoryLimit, KeepsItsThousandBatchesWhateverTheyHold)
{
    std::filesystem::create_directories(Root() + "/data/talven");
    {
        std::ofstream written(History(), std::ios::binary);
        for (std::size_t number = 1; number <= 1100; ++number)
            written << BoundedHistoryLine(Numbered(number));
    }
    AppendToHistory(History(), Numbered(1101));
    const std::vector<std::string> lines = ReadHistory(History());
    ASSERT_THAT(lines, SizeIs(1000));
    EXPECT_THAT(lines.front(), HasSubstr("\t102-"));
    EXPECT_THAT(lines.back(), HasSubstr("\t1101-"));
    const std::string content = ReadAll(History());
    EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 1000);
    EXPECT_TRUE(FindInHistory(History(), Numbered(102).id));
    EXPECT_FALSE(FindInHistory(History(), Numbered(101).id));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BatchHistoryLimit,
    ::testing::Values(LineSize{"ShortOnes", 8, "x", 0},
                      LineSize{"TenKilobyteIdsOfOlderTalvens", 10 * 1024, "x", 40},
                      LineSize{"TheLongestIdsAndMessages", 128 * 3, "—", 20 * 1024}),
    [](const ::testing::TestParamInfo<LineSize>& c) { return std::string(c.param.name); });

// Lines of a later TALVEN, with a status or a column more, stay and are found.
TEST_F(BatchHistory, LinesOfALaterVersionAreKept)
{
    std::filesystem::create_directories(Root() + "/data/talven");
    std::string later = HistoryLine(Failed(1, "later"));
    later.pop_back();
    std::ofstream(History(), std::ios::binary)
        << HistoryLine(Failed(1, "oldest"))
        << "2026-12-22T10:16:04+03:00\tunclaimed\t1\t0\t0\t\tНе удалось удалить файл\t0\tno\tpending\t2026-12-22T10:16:04+03:00\n"
        << later + "\tone more column\n";
    AppendToHistory(History(), Failed(2, "now"), 3);
    EXPECT_THAT(ReadHistory(History()), ElementsAre(MatchesRegex(".*\tunclaimed\t.*"), MatchesRegex(".*later.*"),
                                                    MatchesRegex(".*now.*")));
    EXPECT_TRUE(FindInHistory(History(), "pending"));
}

// An id far longer than a command line can hold still leaves a line the history can read back.
TEST_F(BatchHistory, AnIdBeyondItsBoundIsCut)
{
    BatchRecord record = Failed(1, std::string(2 * MaxHistoryMessageBytes, 'm'));
    record.id = std::string(MaxHistoryLineBytes, 'i');
    AppendToHistory(History(), record);
    const std::vector<std::string> lines = ReadHistory(History());
    ASSERT_THAT(lines, SizeIs(1));
    EXPECT_EQ(HistoryFields(lines[0])[history_column::Id], std::string(MaxHistoryIdBytes, 'i'));
}

TEST_F(BatchHistory, AMessageBeyondItsBoundIsCutAtACharacter)
{
    BatchRecord record = Failed(1, "");
    for (int i = 0; i < 5000; ++i)
        record.message += "я";
    record.id = "long-message";
    AppendToHistory(History(), record);
    const std::optional<std::string> line = FindInHistory(History(), "long-message");
    ASSERT_TRUE(line);
    const std::string message(HistoryFields(*line)[history_column::Message]);
    EXPECT_LE(message.size(), MaxHistoryMessageBytes + 1);
    EXPECT_THAT(message, MatchesRegex("(я)+….")) << "no character split";
}

struct NoLine {
    const char* name;
    std::string between; // the file's bytes between two whole lines
};

void PrintTo(const NoLine& c, std::ostream* out) { *out << c.name; }

class BatchHistoryNoLine : public BatchHistory, public ::testing::WithParamInterface<NoLine> {};

// A reader takes what is no history line for none, and the lines around it for what they are.
TEST_P(BatchHistoryNoLine, IsLeftOut)
{
    std::filesystem::create_directories(Root() + "/data/talven");
    std::ofstream(History(), std::ios::binary) << HistoryLine(Failed(1, "before")) << GetParam().between
                                               << HistoryLine(Failed(2, "after"));
    EXPECT_THAT(ReadHistory(History()),
                ElementsAre(MatchesRegex(".*\tbefore\\.\t.*"), MatchesRegex(".*\tafter\\.\t.*")));
}

std::string LongerThanAnyLine()
{
    // Its first bytes are a line's beginning: only its end tells that it is none.
    BatchRecord record = Failed(3, "long");
    std::string line = HistoryLine(record);
    line.pop_back();
    return line + std::string(MaxHistoryLineBytes, 'x') + "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BatchHistoryNoLine,
    ::testing::Values(NoLine{"AStatusThatIsNoWord", "2026-12-22T10:16:04+03:00\tPrinted!\t1\t0\t0\t\tx\t0\tno\t\t2026\n"},
                      NoLine{"ACountThatIsNoNumber", "2026-12-22T10:16:04+03:00\tfailed\tone\t0\t0\t\tx\t0\tno\t\t2026\n"},
                      NoLine{"TooFewFields", "2026-12-22T10:16:04+03:00\tfailed\t1\t0\n"},
                      NoLine{"LongerThanAnyLine", LongerThanAnyLine()},
                      NoLine{"MegabytesOfZeros", std::string(3 * 1024 * 1024, '\0') + "\n"}),
    [](const ::testing::TestParamInfo<NoLine>& c) { return std::string(c.param.name); });

// A line longer than any the history holds, across two of the pieces the history is read in, whose
// part in the earlier piece has the form of a whole line: no line is taken from it.
TEST_F(BatchHistory, ALineLongerThanAnyAcrossTwoPiecesIsNone)
{
    std::string beginning = HistoryLine(Failed(3, "long"));
    beginning.pop_back();
    const std::string after = HistoryLine(Failed(2, "after"));
    std::filesystem::create_directories(Root() + "/data/talven");
    // The later piece begins right after the long line's beginning.
    std::ofstream(History(), std::ios::binary) << HistoryLine(Failed(1, "before")) << beginning
                                               << std::string(HistoryPieceBytes - 1 - after.size(), 'x') << "\n"
                                               << after;
    EXPECT_THAT(ReadHistory(History()),
                ElementsAre(MatchesRegex(".*\tbefore\\.\t.*"), MatchesRegex(".*\tafter\\.\t.*")));
}

// A line that a cut tore in its last field has the form of a line, but no line end.
TEST_F(BatchHistory, ALineTornInItsLastFieldIsNone)
{
    const std::string torn = HistoryLine(Failed(2, "torn"));
    std::filesystem::create_directories(Root() + "/data/talven");
    std::ofstream(History(), std::ios::binary) << HistoryLine(Failed(1, "whole")) << torn.substr(0, torn.size() - 4);
    EXPECT_THAT(ReadHistory(History()), ElementsAre(MatchesRegex(".*\twhole\\.\t.*")));
}

// A disk that fills up in the middle of the line: the line is taken back, and the next one is whole.
TEST_F(BatchHistory, AnAppendThatFailsLeavesNoTornLine)
{
    AppendToHistory(History(), Failed(1, "first"));
    const std::string before = ReadAll(History());
    // The file may grow by half a line, no more, as on a disk that is full then.
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{before.size() + before.size() / 2, before.size() + before.size() / 2};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(2);
        ::_exit(ErrorOf([&] { AppendLine(History(), HistoryLine(Failed(2, "cut"))); }).find(History()) !=
                        std::string::npos
                    ? 0
                    : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the append failed with a message naming the file";
    EXPECT_EQ(ReadAll(History()), before);
    AppendToHistory(History(), Failed(3, "next"));
    EXPECT_EQ(ReadAll(History()), before + HistoryLine(Failed(3, "next")));
}

struct Leftover {
    const char* name;
    const char* file;
    bool removed;
};

void PrintTo(const Leftover& c, std::ostream* out) { *out << c.name; }

class BatchHistoryLeftover : public BatchHistory, public ::testing::WithParamInterface<Leftover> {};

// The temporary file of a rewriting that a kill cut is removed; nothing else is.
TEST_P(BatchHistoryLeftover, IsRemovedOnlyWhenTheHistorysOwn)
{
    AppendToHistory(History(), Failed(1, "kept"));
    const std::string path = Root() + "/data/talven/" + GetParam().file;
    std::ofstream(path, std::ios::binary) << HistoryLine(Failed(2, "left"));
    RemoveLeftoverHistoryFiles(History());
    EXPECT_EQ(std::filesystem::exists(path), !GetParam().removed);
    EXPECT_THAT(ReadHistory(History()), ElementsAre(MatchesRegex(".*kept.*")));
}

INSTANTIATE_TEST_SUITE_P(Files, BatchHistoryLeftover,
                         ::testing::Values(Leftover{"TheRewritingsTemporaryFile", "history.log.Ab12Zx", true},
                                           Leftover{"TheResultFilesTemporaryFile", "Check.out.Ab12Zx", false},
                                           Leftover{"AnotherNameAfterTheHistorys", "history.log.old", false},
                                           Leftover{"ACopyOfTheUsers", "history.log.bak", false}),
                         [](const ::testing::TestParamInfo<Leftover>& c) { return std::string(c.param.name); });

TEST_F(BatchHistory, ItsFolderIsCreatedForTheUserAlone)
{
    const std::string nested = Root() + "/data/new/talven/history.log";
    AppendToHistory(nested, Failed(1, "x"));
    for (const std::string& folder : {Root() + "/data/new", Root() + "/data/new/talven"})
        EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all) << folder;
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
