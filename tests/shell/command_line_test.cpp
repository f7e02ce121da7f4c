// The questions a writer's script asks on the command line, and their exit statuses: over a real
// history and batch journal in a profile of the test's own.
#include "batch/batch_history.h"
#include "batch/batch_journal.h"
#include "batch/iso_time.h"
#include "batch/sha256.h"
#include "shell/command_line.h"
#include "tests/support/temp_folder.h"
#include "tests/support/time_zone.h"

#include <gmock/gmock.h>

#include <filesystem>

#include <sys/stat.h>

namespace talven {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

struct Question {
    const char* name;
    std::vector<std::string> arguments;
    bool talvenRuns;
    int exitStatus;
    std::string output; // a pattern for the whole of standard output
    std::string errors; // a part of standard error; empty: nothing
};

void PrintTo(const Question& c, std::ostream* out) { *out << c.name; }

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return text;
}

const std::string Told = "\\[Batch\\]\nStatus=printed\nLine=0\nMessage=\nPrinterError=0\nStarted=2026-12-22T10:00:00\\+03:00\n"
                         "Finished=2026-12-22T10:00:02\\+03:00\nCommandFile=[0-9a-f]{64}\nLines=1\nDocuments=1\n"
                         "OpenDocument=no\nId=sale-1\n";
const std::string Running = "\\[Batch\\]\nStatus=running\nLine=2\nMessage=\nPrinterError=0\nStarted=[-0-9T:+]+\n"
                            "Finished=\nCommandFile=[0-9a-f]{64}\nLines=1\nDocuments=0\nOpenDocument=yes\nId=slow-1\n";
const std::string Interrupted = "\\[Batch\\]\nStatus=interrupted\nLine=2\nMessage=Пакет прерван: TALVEN был остановлен "
                                "до конца пакета\\.\nPrinterError=0\nStarted=[-0-9T:+]+\nFinished=\nCommandFile=[0-9a-f]{64}\n"
                                "Lines=1\nDocuments=0\nOpenDocument=yes\nId=slow-1\n";
const std::string ToldJson = "\\{\"Status\":\"printed\",\"Line\":0,.*,\"Id\":\"sale-1\"\\}\n";
const std::string RunningJson = "\\{\"Status\":\"running\",.*\"Finished\":null,.*\"Id\":\"slow-1\"\\}\n";

class CommandLine : public ::testing::TestWithParam<Question> {
protected:
    void SetUp() override
    {
        testing::UseProfileIn(root.Path());
        sources.historyPath = root.Path() + "/data/talven/history.log";
        sources.journalPath = root.Path() + "/data/talven/batch-journal";
        BatchRecord told;
        told.status = BatchStatus::Printed;
        told.id = "sale-1";
        told.commandFileHash = Sha256Hex("ID;sale-1\r\nX;1\r\n");
        told.lines = 1;
        told.documents = 1;
        told.finished = *ParseIsoTime("2026-12-22T10:00:02+03:00");
        told.started = told.finished - 2;
        AppendToHistory(sources.historyPath, told);

        // A receipt begun on the batch's second line, claimed: no flag file stands for it.
        BatchRecord claimed;
        claimed.id = "slow-1";
        claimed.commandFileHash = Sha256Hex("ID;slow-1\r\nS;1;a;1;1;pc;1;1;0\r\nT;1;0;1\r\n");
        claimed.started = std::time(nullptr);
        claimed.line = 2;
        BatchJournal journal(sources.journalPath);
        journal.Claiming(claimed, root.Path(), std::nullopt);
        journal.DocumentOpened(2);
    }

    testing::TimeZone moscow{"MSK-3"};
    testing::TempFolder root{"talven-command-line"};
    OutcomeSources sources;
};

TEST_P(CommandLine, AnswersWithItsExitStatus)
{
    const Question& c = GetParam();
    sources.talvenRuns = [&c] { return c.talvenRuns; };
    const std::optional<CommandLineAnswer> answer = AnswerCommandLine(c.arguments, sources);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->exitStatus, c.exitStatus);
    EXPECT_THAT(answer->output, MatchesRegex(c.output));
    if (c.errors.empty()) {
        EXPECT_EQ(answer->errors, "");
    } else {
        EXPECT_THAT(answer->errors, HasSubstr(c.errors));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Questions, CommandLine,
    ::testing::Values(
        Question{"AToldBatchById", {"--outcome", "sale-1"}, true, 0, Told, ""},
        Question{"AToldBatchByIdAfterAnEqualsSign", {"--outcome=sale-1"}, false, 0, Told, ""},
        Question{"AToldBatchByItsHashInUpperCase", {"--outcome", Upper(Sha256Hex("ID;sale-1\r\nX;1\r\n"))}, false, 0, Told, ""},
        Question{"AToldBatchAsJson", {"--outcome", "sale-1", "--json"}, false, 0, ToldJson, ""},
        Question{"TheJsonOptionFirst", {"--json", "--outcome", "sale-1"}, false, 0, ToldJson, ""},
        Question{"ABatchUnderWay", {"--outcome", "slow-1"}, true, 3, Running, "is running"},
        Question{"ABatchUnderWayAsJson", {"--outcome", "slow-1", "--json"}, true, 3, RunningJson, "is running"},
        Question{"AKilledBatchBeforeTheRestart", {"--outcome", "slow-1"}, false, 0, Interrupted, ""},
        Question{"ABatchNeverSent", {"--outcome", "never-sent"}, true, 1, "", "no batch \"never-sent\""},
        Question{"TheWholeHistory", {"--history"}, false, 0, Told + "\n" + Interrupted, ""},
        Question{"TheWholeHistoryWhileTalvenRuns", {"--history"}, true, 0, Told + "\n" + Running, ""},
        Question{"TheHistoryAsJson", {"--history", "--json"}, true, 0, ToldJson + RunningJson, ""},
        Question{"TheHistorySinceItsFirstBatch", {"--history", "--since", "2026-12-22T07:00:02Z"}, true, 0, Told + "\n" + Running, ""},
        Question{"TheHistorySinceLater", {"--history", "--since=2026-12-22T10:00:03+03:00"}, true, 0, Running, ""},
        Question{"AnOutcomeWithoutItsBatch", {"--outcome"}, false, 2, "", "--outcome needs a batch id"},
        Question{"AnOutcomeFollowedByAnotherOption", {"--outcome", "--json"}, false, 2, "", "--outcome needs a batch id"},
        Question{"JsonAlone", {"--json"}, false, 2, "", "--json and --since go with"},
        Question{"SinceAlone", {"--since", "2026-12-22"}, false, 2, "", "--json and --since go with"},
        Question{"SinceWithAnOutcome", {"--outcome", "sale-1", "--since", "2026-12-22"}, false, 2, "", "--since goes with --history"},
        Question{"ATimeThatIsNone", {"--history", "--since", "yesterday"}, false, 2, "", "not \"yesterday\""},
        Question{"BothQuestions", {"--history", "--outcome", "sale-1"}, false, 2, "", "cannot be asked together"},
        Question{"AnUnknownArgument", {"--outcome", "sale-1", "--verbose"}, false, 2, "", "unknown argument \"--verbose\""},
        Question{"AMisspeltOption", {"--versoin"}, false, 2, "", "unknown argument \"--versoin\""},
        Question{"AMisspeltQuestion", {"--outcom", "x"}, false, 2, "", "unknown argument \"--outcom\""},
        Question{"AWordAlone", {"sale-1"}, false, 2, "", "unknown argument \"sale-1\""},
        Question{"AShortOptionOfNoOne", {"-x"}, false, 2, "", "unknown argument \"-x\""},
        Question{"AToolkitOptionWithAQuestion", {"--history", "-style", "fusion"}, false, 2, "", "go with a start"},
        Question{"Help", {"--help"}, false, 0, "Usage: talven(.|\n)*", ""},
        Question{"Version", {"--version"}, false, 0, "TALVEN [0-9.]+\n", ""}),
    [](const ::testing::TestParamInfo<Question>& c) { return std::string(c.param.name); });

// No argument, or the toolkit's own options, start the program.
TEST_F(CommandLine, TheToolkitsOwnOptionsAreLeftToTheProgram)
{
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"-platform", "offscreen"}, {"-style=fusion", "-reverse"}, {"-session", "1a2b"}})
        EXPECT_FALSE(AnswerCommandLine(arguments, sources)) << ::testing::PrintToString(arguments);
}

// Nothing known is nothing to tell: a history that cannot be read is neither found nor not found.
TEST_F(CommandLine, AHistoryThatCannotBeReadIsSaidSo)
{
    std::filesystem::remove(sources.historyPath);
    ASSERT_EQ(::mkfifo(sources.historyPath.c_str(), 0600), 0);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--outcome", "sale-1"}, {"--history"}, {"--history", "--json"}}) {
        const std::optional<CommandLineAnswer> answer = AnswerCommandLine(arguments, sources);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->exitStatus, 4) << ::testing::PrintToString(arguments);
        EXPECT_THAT(answer->errors, HasSubstr("Cannot read file \"" + sources.historyPath + "\""));
        EXPECT_EQ(answer->output, "");
    }
}

// Whether a TALVEN runs is asked only of a batch under way, when its answer depends on it.
TEST_F(CommandLine, TheLockIsLookedAtOnlyForABatchUnderWay)
{
    int asked = 0;
    sources.talvenRuns = [&asked] {
        ++asked;
        return false;
    };
    AnswerCommandLine({"--outcome", "sale-1"}, sources);
    AnswerCommandLine({"--outcome", "never-sent"}, sources);
    EXPECT_EQ(asked, 0);
    AnswerCommandLine({"--outcome", "slow-1"}, sources);
    EXPECT_EQ(asked, 1);
}

} // namespace
} // namespace talven
