// What a writer is told when it asks for a batch after the fact: from the journal while the batch has
// no answer yet (running, or cut by a kill and not yet told), else from the history; the ids and
// hashes that name a batch; the result file's keys in its order, as text and as JSON.
#include "batch/batch_history.h"
#include "batch/batch_journal.h"
#include "batch/batch_recovery.h"
#include "batch/iso_time.h"
#include "batch/outcome_lookup.h"
#include "batch/sha256.h"
#include "tests/batch/batch_test_support.h"
#include "tests/support/time_zone.h"
#include "tests/support/windows_1251.h"

#include <gmock/gmock.h>

#include <cctype>

namespace talven::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Thrown from a line to stand for a kill: the poll ends there, as the process would.
struct Killed {};

const std::string ThreeReports = "X;1\r\nX;1\r\nX;1\r\n";
const std::string ReceiptAndReport = "S;1;a;1;1;pc;1;1;0\r\nT;1;0;1\r\nX;1\r\n";

class OutcomeLookup : public BatchTest {
protected:
    void SetUp() override
    {
        BatchTest::SetUp();
        options.journalPath = Root() + "/data/talven/batch-journal";
        options.historyPath = Root() + "/data/talven/history.log";
        sources.journalPath = options.journalPath;
        sources.historyPath = options.historyPath;
        sources.talvenRuns = [this] { return talvenRuns; };
    }

    // Runs the batch until the line that kills it has run its steps.
    void RunUntilKilled(const std::string& commands, std::size_t killedLine)
    {
        Drop(commands);
        std::size_t line = 0;
        try {
            Poll([&](const std::string&) {
                if (++line == killedLine)
                    throw Killed{};
            });
        } catch (const Killed&) {
        }
    }

    // The outcome's value under the key.
    static std::optional<std::string> Value(const Outcome& outcome, const std::string& key)
    {
        for (std::size_t i = 0; i < OutcomeKeys.size(); ++i)
            if (OutcomeKeys[i] == key)
                return outcome.values[i];
        ADD_FAILURE() << "no key " << key;
        return std::nullopt;
    }

    // The outcome but its end, which the recovery gives when it tells the batch.
    static std::string WithoutItsEnd(Outcome outcome)
    {
        outcome.values[5].reset();
        outcome.state = OutcomeState::Told;
        return OutcomeText(outcome);
    }

    OutcomeSources sources;
    bool talvenRuns = false;
};

TEST_F(OutcomeLookup, AKilledBatchIsInterruptedBeforeTheNextStartAsTheStartThenTellsIt)
{
    RunUntilKilled("ID;kill-1\r\n" + ThreeReports, 3); // two reports printed
    const std::optional<Outcome> before = FindOutcome(sources, "kill-1");
    ASSERT_TRUE(before);
    EXPECT_EQ(before->state, OutcomeState::Interrupted);
    EXPECT_EQ(Value(*before, "Status"), "interrupted");
    EXPECT_EQ(Value(*before, "Documents"), "2");
    EXPECT_EQ(Value(*before, "OpenDocument"), "no");
    EXPECT_EQ(Value(*before, "Line"), "3");
    EXPECT_EQ(Value(*before, "Message"), "Пакет прерван: TALVEN был остановлен до конца пакета.");
    EXPECT_EQ(Value(*before, "Finished"), std::nullopt) << "not told yet";

    ASSERT_THAT(RecoverJournalledBatch(options), HasSubstr("Пакет прерван"));
    const std::optional<Outcome> after = FindOutcome(sources, "kill-1");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->state, OutcomeState::Told);
    EXPECT_NE(Value(*after, "Finished"), std::nullopt);
    EXPECT_EQ(WithoutItsEnd(*after), WithoutItsEnd(*before));
}

TEST_F(OutcomeLookup, AReceiptLeftOpenByTheKillIsSaid)
{
    RunUntilKilled(ReceiptAndReport, 1);
    const std::optional<Outcome> outcome = FindOutcome(sources, Sha256Hex(ReceiptAndReport));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(Value(*outcome, "Documents"), "0");
    EXPECT_EQ(Value(*outcome, "OpenDocument"), "yes");
}

TEST_F(OutcomeLookup, WhileTalvenRunsTheBatchIsRunning)
{
    RunUntilKilled("ID;slow-1\r\n" + ThreeReports, 2);
    talvenRuns = true;
    const std::optional<Outcome> outcome = FindOutcome(sources, "slow-1");
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->state, OutcomeState::Running);
    EXPECT_EQ(Value(*outcome, "Status"), "running");
    EXPECT_EQ(Value(*outcome, "Documents"), "1");
    EXPECT_EQ(Value(*outcome, "Message"), "");
    EXPECT_EQ(Value(*outcome, "Finished"), std::nullopt);
}

// The journal is read before the history: a batch that ends while it is asked for is found in the
// one or the other, never in neither.
TEST_F(OutcomeLookup, ABatchThatEndsWhileAskedForIsFoundWithItsEnd)
{
    RunUntilKilled("ID;ending\r\n" + ThreeReports, 2);
    sources.talvenRuns = [this] {
        RecoverJournalledBatch(options); // told, and the journal let go
        return true;
    };
    const std::optional<Outcome> outcome = FindOutcome(sources, "ending");
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->state, OutcomeState::Told);
    EXPECT_NE(Value(*outcome, "Finished"), std::nullopt);
}

// A kill during the start's own telling: the history has the answer, the journal still the claim.
TEST_F(OutcomeLookup, ABatchTheHistoryHoldsIsToldAsTheHistoryHasIt)
{
    RunUntilKilled("ID;told\r\n" + ThreeReports, 2);
    const std::string journal = ReadAll(options.journalPath);
    RecoverJournalledBatch(options);
    std::ofstream(options.journalPath, std::ios::binary) << journal;
    ASSERT_TRUE(ReadBatchJournal(options.journalPath));

    const std::optional<Outcome> outcome = FindOutcome(sources, "told");
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->state, OutcomeState::Told);
    EXPECT_NE(Value(*outcome, "Finished"), std::nullopt);
    EXPECT_THAT(HistoryOutcomes(sources, std::nullopt), SizeIs(1)) << "the batch once";
}

// The same command file sent again within the second the first one began in: the history's line of
// the first is not the answer of the second, which the journal still holds unanswered.
TEST_F(OutcomeLookup, AnEarlierBatchOfTheSameFileIsNotTheOneUnderWay)
{
    RunUntilKilled(ThreeReports, 1);
    const std::optional<JournalledBatch> journalled = ReadBatchJournal(options.journalPath);
    ASSERT_TRUE(journalled);
    BatchRecord earlier = journalled->record;
    earlier.status = BatchStatus::Printed;
    earlier.documents = 3;
    earlier.finished = earlier.started;
    AppendToHistory(options.historyPath, earlier);
    for (const bool runs : {false, true}) {
        talvenRuns = runs;
        const std::optional<Outcome> outcome = FindOutcome(sources, Sha256Hex(ThreeReports));
        ASSERT_TRUE(outcome);
        EXPECT_EQ(Value(*outcome, "Status"), runs ? "running" : "interrupted");
        EXPECT_THAT(HistoryOutcomes(sources, std::nullopt), SizeIs(2));
    }
}

// The same command file, sent again after its first batch was cut and told: the first's answer is
// not the second's.
TEST_F(OutcomeLookup, AnEarlierInterruptedBatchOfTheSameFileIsNotTheOneUnderWay)
{
    RunUntilKilled(ThreeReports, 3);
    RecoverJournalledBatch(options);
    RunUntilKilled(ThreeReports, 1);
    BatchJournal journal(options.journalPath);
    // A batch begun later than the first: the journal's claim another second.
    std::optional<JournalledBatch> later = ReadBatchJournal(options.journalPath);
    ASSERT_TRUE(later);
    later->record.started += 10;
    journal.Told();
    later->record.line = 1;
    journal.Claiming(later->record, Folder(), std::nullopt);
    journal.DocumentOpened(1);
    const std::optional<Outcome> outcome = FindOutcome(sources, Sha256Hex(ThreeReports));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->state, OutcomeState::Interrupted);
    EXPECT_EQ(Value(*outcome, "Documents"), "0");
    EXPECT_THAT(HistoryOutcomes(sources, std::nullopt), SizeIs(2));
}

// Killed between the batch's end and its telling: the next start tells it as it ended.
TEST_F(OutcomeLookup, AnEndedBatchNotYetToldIsToldAsItEnded)
{
    BatchRecord record;
    record.id = "ended";
    record.commandFileHash = Sha256Hex(ThreeReports);
    record.line = 1;
    BatchJournal journal(options.journalPath);
    journal.Claiming(record, Folder(), std::nullopt);
    record.status = BatchStatus::Printed;
    record.line = 0;
    record.lines = 3;
    record.documents = 3;
    journal.Ended(record);
    // Its answer is known: whether a TALVEN runs does not matter, and is not asked.
    sources.talvenRuns = [] {
        ADD_FAILURE() << "the lock was looked at";
        return false;
    };
    {
        const std::optional<Outcome> outcome = FindOutcome(sources, "ended");
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->state, OutcomeState::Told);
        EXPECT_EQ(Value(*outcome, "Status"), "printed");
        EXPECT_EQ(Value(*outcome, "Documents"), "3");
        EXPECT_THAT(HistoryOutcomes(sources, std::nullopt), SizeIs(1));
    }
    // Told: the history's line and the journal's end are one outcome.
    AppendToHistory(options.historyPath, record);
    EXPECT_THAT(HistoryOutcomes(sources, std::nullopt), SizeIs(1));
}

// Killed after the claim was recorded and before the flag file was deleted: the batch runs at the
// next tick, whether a TALVEN runs or not.
TEST_F(OutcomeLookup, ABatchWhoseFlagFileStandsIsNotFound)
{
    Drop("ID;not-yet\r\n" + ThreeReports);
    BatchRecord record;
    record.id = "not-yet";
    record.commandFileHash = Sha256Hex("ID;not-yet\r\n" + ThreeReports);
    record.line = 2;
    BatchJournal(options.journalPath).Claiming(record, Folder(), IdentifyFile(PathOf(FlagFileName)));
    for (const bool runs : {false, true}) {
        talvenRuns = runs;
        EXPECT_FALSE(FindOutcome(sources, "not-yet")) << runs;
        EXPECT_THAT(HistoryOutcomes(sources, std::nullopt), IsEmpty()) << runs;
    }
    // Once deleted, the claim holds.
    RemoveFile(PathOf(FlagFileName));
    EXPECT_TRUE(FindOutcome(sources, "not-yet"));
}

TEST_F(OutcomeLookup, NoBatchIsNoOutcome)
{
    EXPECT_FALSE(FindOutcome(sources, "never-sent"));
    EXPECT_THAT(HistoryOutcomes(sources, std::nullopt), IsEmpty());
}

BatchRecord Told(const std::string& id, const std::string& commands, const std::string& finished)
{
    BatchRecord record;
    record.status = BatchStatus::Printed;
    record.id = id;
    record.commandFileHash = Sha256Hex(commands);
    record.lines = 1;
    record.documents = 1;
    record.finished = *ParseIsoTime(finished);
    record.started = record.finished - 2;
    return record;
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

struct IdCase {
    const char* name;
    std::string query;
    std::optional<std::string> found; // the id of the batch found
};

void PrintTo(const IdCase& c, std::ostream* out) { *out << c.name; }

class OutcomeLookupById : public OutcomeLookup, public ::testing::WithParamInterface<IdCase> {};

TEST_P(OutcomeLookupById, FindsTheBatchNamedAsWritten)
{
    AppendToHistory(options.historyPath, Told("shop 7/0042", "X;1\r\n", "2026-12-22T10:00:00+03:00"));
    AppendToHistory(options.historyPath, Told("sale-4", "N;1\r\n", "2026-12-22T10:01:00+03:00"));
    AppendToHistory(options.historyPath, Told("sale-42", "I;1;5\r\n", "2026-12-22T10:02:00+03:00"));
    AppendToHistory(options.historyPath, Told("чек\tпервый", "I;1;6\r\n", "2026-12-22T10:03:00+03:00"));
    const std::optional<Outcome> outcome = FindOutcome(sources, GetParam().query);
    EXPECT_EQ(outcome ? Value(*outcome, "Id") : std::nullopt, GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(
    Queries, OutcomeLookupById,
    ::testing::Values(IdCase{"TheWholeId", "shop 7/0042", "shop 7/0042"},
                      IdCase{"APartOfTheId", "shop 7", std::nullopt},
                      IdCase{"TheIdInAnotherLetterCase", "SHOP 7/0042", std::nullopt},
                      IdCase{"TheIdWithABlankMore", "shop 7/0042 ", std::nullopt},
                      IdCase{"AnIdThatBeginsALongerOne", "sale-4", "sale-4"},
                      IdCase{"ALongerIdThanAnyBatchs", "sale-421", std::nullopt},
                      IdCase{"AnIdWithATabAsTheWriterWroteIt", "чек\tпервый", "чек первый"},
                      IdCase{"TheHashInLowerCase", Sha256Hex("N;1\r\n"), "sale-4"},
                      IdCase{"TheHashInUpperCase", Upper(Sha256Hex("N;1\r\n")), "sale-4"},
                      IdCase{"APartOfTheHash", Sha256Hex("N;1\r\n").substr(0, 63), std::nullopt}),
    [](const ::testing::TestParamInfo<IdCase>& c) { return std::string(c.param.name); });

TEST_F(OutcomeLookup, TheJournalsBatchIsFoundByItsHashInUpperCase)
{
    RunUntilKilled(ThreeReports, 1);
    EXPECT_TRUE(FindOutcome(sources, Upper(Sha256Hex(ThreeReports))));
    EXPECT_FALSE(FindOutcome(sources, Upper(Sha256Hex(ThreeReports)).substr(1)));
}

// The history's outcomes, oldest first, and last the batch whose answer is still to come.
TEST_F(OutcomeLookup, TheHistoryListsEveryOutcomeAndLastTheBatchUnderWay)
{
    AppendToHistory(options.historyPath, Told("a", "X;1\r\n", "2026-12-22T10:00:00+03:00"));
    AppendToHistory(options.historyPath, Told("b", "N;1\r\n", "2026-12-22T10:01:00+03:00"));
    RunUntilKilled("ID;c\r\n" + ThreeReports, 2);
    talvenRuns = true;
    std::vector<std::string> listed;
    for (const Outcome& outcome : HistoryOutcomes(sources, std::nullopt))
        listed.push_back(*Value(outcome, "Id") + " " + *Value(outcome, "Status"));
    EXPECT_THAT(listed, ElementsAre("a printed", "b printed", "c running"));
}

struct SinceCase {
    const char* name;
    const char* since;
    std::vector<std::string> ids;
};

void PrintTo(const SinceCase& c, std::ostream* out) { *out << c.name; }

class OutcomeLookupSince : public OutcomeLookup, public ::testing::WithParamInterface<SinceCase> {};

TEST_P(OutcomeLookupSince, ListsWhatWasToldFromThen)
{
    AppendToHistory(options.historyPath, Told("a", "X;1\r\n", "2026-12-22T10:00:00+03:00"));
    AppendToHistory(options.historyPath, Told("b", "N;1\r\n", "2026-12-22T10:01:00+03:00"));
    RunUntilKilled("ID;c\r\n" + ThreeReports, 2); // not told yet: listed whenever asked from
    std::vector<std::string> ids;
    for (const Outcome& outcome : HistoryOutcomes(sources, ParseIsoTime(GetParam().since)))
        ids.push_back(*Value(outcome, "Id"));
    EXPECT_EQ(ids, GetParam().ids);
}

INSTANTIATE_TEST_SUITE_P(Times, OutcomeLookupSince,
                         ::testing::Values(SinceCase{"BeforeBoth", "2026-12-22T06:59:59Z", {"a", "b", "c"}},
                                           SinceCase{"AtTheFirst", "2026-12-22T07:00:00Z", {"a", "b", "c"}},
                                           SinceCase{"JustAfterTheFirst", "2026-12-22T10:00:01+03:00", {"b", "c"}},
                                           SinceCase{"InAnotherOffset", "2026-12-22T09:01:00+02:00", {"b", "c"}},
                                           SinceCase{"AfterBoth", "2026-12-23", {"c"}}),
                         [](const ::testing::TestParamInfo<SinceCase>& c) { return std::string(c.param.name); });

// The result file's keys in its order; the keys that older TALVENs' lines lack are unknown.
TEST_F(OutcomeLookup, TextAndJsonGiveTheResultFilesKeysInItsOrder)
{
    std::filesystem::create_directories(Root() + "/data/talven");
    std::ofstream(options.historyPath, std::ios::binary)
        << "2026-12-22T10:16:04+03:00\tfailed\t2\t0\t-1\t" + Sha256Hex("x") + "\tA \"b\" \\c \xFF.\n";
    const std::optional<Outcome> outcome = FindOutcome(sources, Sha256Hex("x"));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(OutcomeText(*outcome), "[Batch]\nStatus=failed\nLine=2\nMessage=A \"b\" \\c \xFF.\nPrinterError=-1\n"
                                     "Started=\nFinished=2026-12-22T10:16:04+03:00\nCommandFile=" +
                                         Sha256Hex("x") + "\nLines=0\nDocuments=\nOpenDocument=\nId=\n");
    EXPECT_EQ(OutcomeJson(*outcome), "{\"Status\":\"failed\",\"Line\":2,\"Message\":\"A \\\"b\\\" \\\\c \\ufffd.\","
                                     "\"PrinterError\":-1,\"Started\":null,\"Finished\":\"2026-12-22T10:16:04+03:00\","
                                     "\"CommandFile\":\"" +
                                         Sha256Hex("x") + "\",\"Lines\":0,\"Documents\":null,\"OpenDocument\":null,"
                                                          "\"Id\":null}");
}

TEST_F(OutcomeLookup, JsonOfARunningBatchHasNoEndYet)
{
    RunUntilKilled(ToWindows1251("ID;чек-1\r\n") + ThreeReports, 2);
    talvenRuns = true;
    const std::optional<Outcome> outcome = FindOutcome(sources, "чек-1");
    ASSERT_TRUE(outcome);
    EXPECT_THAT(OutcomeJson(*outcome), ::testing::MatchesRegex("\\{\"Status\":\"running\",\"Line\":2,\"Message\":\"\","
                                                               "\"PrinterError\":0,\"Started\":\"[-0-9T:+]+\","
                                                               "\"Finished\":null,\"CommandFile\":\"[0-9a-f]{64}\","
                                                               "\"Lines\":1,\"Documents\":1,\"OpenDocument\":\"no\","
                                                               "\"Id\":\"чек-1\"\\}"));
}

struct TimeCase {
    const char* name;
    const char* text;
    std::optional<std::time_t> moment; // seconds since 1970 in UTC
};

void PrintTo(const TimeCase& c, std::ostream* out) { *out << c.name; }

class IsoTimeTexts : public ::testing::TestWithParam<TimeCase> {};

TEST_P(IsoTimeTexts, AreReadAsTheMomentTheyName)
{
    EXPECT_EQ(ParseIsoTime(GetParam().text), GetParam().moment);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, IsoTimeTexts,
    ::testing::Values(TimeCase{"WithItsOffset", "2026-12-22T10:15:30+03:00", 1797923730},
                      TimeCase{"InUtc", "2026-12-22T07:15:30Z", 1797923730},
                      TimeCase{"WestOfUtc", "2026-12-22T02:15:30-05:00", 1797923730},
                      TimeCase{"WithoutSeconds", "2026-12-22T07:15Z", 1797923700},
                      TimeCase{"WithABlankForTheT", "2026-12-22 07:15:30Z", 1797923730},
                      TimeCase{"TheTwentyNinthOfFebruaryOfALeapYear", "2024-02-29T00:00:00Z", 1709164800},
                      TimeCase{"NoSuchDay", "2026-02-29", std::nullopt},
                      TimeCase{"NoSuchHour", "2026-12-22T24:00Z", std::nullopt},
                      TimeCase{"NoSuchMinute", "2026-12-22T10:60Z", std::nullopt},
                      TimeCase{"AnOffsetWithoutItsMinutes", "2026-12-22T10:15:30+03", std::nullopt},
                      TimeCase{"SomethingAfterIt", "2026-12-22T10:15:30Zx", std::nullopt},
                      TimeCase{"ADayWithoutItsDashes", "20261222", std::nullopt},
                      TimeCase{"NoTime", "yesterday", std::nullopt},
                      TimeCase{"Nothing", "", std::nullopt}),
    [](const ::testing::TestParamInfo<TimeCase>& c) { return std::string(c.param.name); });

// Without an offset, the user's local time: the offset of that day applies, summer's or winter's.
TEST(IsoTimeTextsLocal, WithoutAnOffsetAreTheUsersLocalTime)
{
    const TimeZone centralEurope("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(ParseIsoTime("2026-07-01T12:00:00"), ParseIsoTime("2026-07-01T10:00:00Z"));
    EXPECT_EQ(ParseIsoTime("2026-01-15T12:00"), ParseIsoTime("2026-01-15T11:00:00Z"));
    EXPECT_EQ(ParseIsoTime("2026-07-01"), ParseIsoTime("2026-06-30T22:00:00Z"));
}

} // namespace
} // namespace talven::testing
