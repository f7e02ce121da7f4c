// The built program as a user runs it: its own profile, a real exchange folder, a real
// pseudo-terminal line registered as a virtual line, and a real driver library.
#include "tests/e2e/program_harness.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace talven::e2e {
namespace {

// The test driver's journal as the names called, in order.
QStringList CalledNames(const QByteArray& journal)
{
    // The name is the second word of a journal line. The empty piece after the last newline splits
    // into a single word and is dropped by the size check.
    QStringList names;
    for (const QByteArray& line : journal.split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() >= 2)
            names << QString::fromUtf8(words[1]);
    }
    return names;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test starts on a
        // half-built profile.
        ASSERT_TRUE(harness.IsValid());
        ASSERT_TRUE(harness.UseTestDriver());
    }

    QByteArray Journal() const { return ReadFile(harness.TestDriverJournal()); }

    ProgramHarness harness;
};

TEST_F(ProgramTest, RunsAnAnnouncedBatchOnThePrinter)
{
    harness.Store("OpenFile0", harness.Exchange());
    // RegisterOwnLine gives -1 when it fails, and that is stored like a position; the reason shows
    // up in Trouble(), printed if the wait below fails.
    harness.Store("portNumber", harness.RegisterOwnLine());
    ASSERT_TRUE(harness.Start());
    ASSERT_TRUE(harness.DropBatch("N;1\r\n"));

    // Both signs are needed: the flag's absence tells nothing about the driver calls, and CloseFP
    // as the last name shows that the journal has reached its end.
    const auto batchEnded = [&] {
        return !QFileInfo::exists(harness.FlagFile()) && CalledNames(Journal()).endsWith("CloseFP");
    };
    ASSERT_TRUE(harness.Await(batchEnded)) << Journal().toStdString() << harness.Errors().toStdString()
                                           << harness.Trouble().toStdString();
    // Read once after the wait, so the checks below look at the same content.
    const QByteArray journal = Journal();
    // The whole list is compared, so an added, missing or reordered driver call fails the test.
    EXPECT_EQ(CalledNames(journal),
              (QStringList{"ShowErr", "FindFP", "InitFP", "FactoryNumberStr", "ModelFP", "ExecProcFP", "IdLastErr",
                           "ExecProcFP", "ExecProcFP", "ExecProcFP", "IdLastErr", "CloseFP"}));
    EXPECT_TRUE(journal.contains("PrintComment|1|Нулевой чек")) << journal.toStdString();
    EXPECT_TRUE(harness.Boxes().isEmpty()) << harness.Boxes().toStdString();
    EXPECT_TRUE(harness.Running());
    EXPECT_FALSE(harness.Errors().contains("TALVEN error"));
}

TEST_F(ProgramTest, UnreadableStartChoiceEndsTheProgramWithStatusOne)
{
    // QSettings writes a QByteArray with its type, so the program meets a byte array where the
    // same digit as plain text would have carried no such mark.
    harness.Store("StartHidden", QByteArray("1"));
    ASSERT_TRUE(harness.Start());
    ASSERT_TRUE(harness.AwaitExit(20000));
    // Checked first because an exit code means something only after a normal exit.
    EXPECT_EQ(harness.Program().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(harness.Program().exitCode(), 1);
    EXPECT_EQ(harness.Boxes(), "Application Error\tInvalid data type for 'StartHidden'\n");
    EXPECT_TRUE(harness.Errors().contains("TALVEN error: Invalid data type for 'StartHidden'\n"));
}

// Started where no display is named (an ssh session, a service), it says so and ends with 1, having
// created nothing; Qt alone would abort.
TEST_F(ProgramTest, WithoutADisplayItSaysSoAndEndsWithStatusOne)
{
    EXPECT_EQ(harness.Ask({}).exitStatus, 1);
    EXPECT_FALSE(QFileInfo::exists(harness.Config() + "/CoolTrayIcon/TALVEN.ini"));
}

// A writer's script that mistypes an option hears of it, and nothing starts: every documented status
// as documented.
TEST_F(ProgramTest, EveryCommandLineEndsWithItsDocumentedStatus)
{
    const struct {
        QStringList arguments;
        int status;
    } cases[] = {{{"--help"}, 0},          {{"--version"}, 0},        {{"--outcome", "none"}, 1},
                 {{"--outcome"}, 2},       {{"--outcome="}, 2},       {{"--versoin"}, 2},
                 {{"--outcom", "x"}, 2},   {{"x"}, 2},                {{"--history", "--since"}, 2},
                 {{"--history"}, 0},       {{"-style", "fusion"}, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(harness.Ask(c.arguments).exitStatus, c.status) << c.arguments.join(' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(harness.Config() + "/CoolTrayIcon/TALVEN.ini"));
}

TEST_F(ProgramTest, ErrorsOfARunningProgramAreShownAndItGoesOn)
{
    harness.Store("portNumber", "abc");
    ASSERT_TRUE(harness.Start());
    ASSERT_TRUE(harness.AwaitBox());
    // Equality with the whole log also shows that this was the only box so far.
    EXPECT_EQ(harness.Boxes(), "TALVEN\t'abc' is not a valid integer value.\n");
    EXPECT_TRUE(harness.Running());
}

} // namespace
} // namespace talven::e2e
