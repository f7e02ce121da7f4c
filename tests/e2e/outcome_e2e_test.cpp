// A writer asks the built program for its batches as it would after a crash of its own: while the
// batch runs, after TALVEN was killed in it and before TALVEN is started again, and after; on the
// bundled virtual printer, whose paper roll is a pipe that holds the printer in its receipt until the
// test reads it.
#include "tests/e2e/program_harness.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talven::e2e {
namespace {

const QByteArray Receipt = "S;1;Bread;1;10.00;pc;1;1;4601234567890\r\n"
                           "T;1;0;100\r\n";

// The answer's lines but the one of the key given.
QByteArrayList LinesBut(const QByteArray& output, const QByteArray& key)
{
    QByteArrayList lines = output.split('\n');
    lines.removeIf([&key](const QByteArray& line) { return line.startsWith(key + "="); });
    return lines;
}

class OutcomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.IsValid());
        harness.Store("OpenFile0", harness.Exchange());
        harness.Store("ProbePort", 0);
        ASSERT_TRUE(harness.Start());
        // The shift is opened first, so that the receipt is the next thing printed.
        ASSERT_TRUE(harness.DropBatch("N;1\r\n"));
        ASSERT_TRUE(harness.Await([&] { return CallNames(harness.Journal()).endsWith("CloseFP"); }))
            << Describe(harness.Journal());
        // From now on the printer holds in the receipt's end, where it prints it on the roll.
        ASSERT_TRUE(harness.WriteEmulatorSettings("[Faults]\nStallPrinting=1\n"));
    }

    // Sends the batch and waits until the printer holds in its receipt's end.
    ::testing::AssertionResult RunUntilTheReceiptPrints(const QByteArray& id)
    {
        if (!harness.DropBatch("ID;" + id + "\r\n" + Receipt))
            return ::testing::AssertionFailure() << "the batch could not be written";
        if (!harness.Await([&] { return CallNames(harness.Journal()).contains("Oplata"); }))
            return ::testing::AssertionFailure() << Describe(harness.Journal()) << harness.Errors().toStdString();
        return ::testing::AssertionSuccess();
    }

    // Lets the printer on: the jam is cleared.
    void ReadTheRoll() { ASSERT_TRUE(harness.WriteEmulatorSettings("")); }

    // Whether the history holds the batch's outcome.
    bool Told(const QByteArray& id)
    {
        return ReadFile(harness.Data() + "/talven/history.log").contains("\t" + id + "\t");
    }

    ProgramHarness harness;
};

TEST_F(OutcomeTest, ABatchUnderWayIsRunningAndOneNotYetTakenIsNoBatch)
{
    ASSERT_TRUE(RunUntilTheReceiptPrints("slow-1"));
    const ProgramHarness::Answer running = harness.Ask({"--outcome", "slow-1"});
    EXPECT_EQ(running.exitStatus, 3) << running.output.toStdString();
    for (const char* line : {"Status=running\n", "Documents=0\n", "OpenDocument=unknown\n", "Finished=\n", "Id=slow-1\n"})
        EXPECT_TRUE(running.output.contains(line)) << line << "\n" << running.output.toStdString();
    const ProgramHarness::Answer json = harness.Ask({"--outcome", "slow-1", "--json"});
    EXPECT_EQ(json.exitStatus, 3);
    EXPECT_TRUE(json.output.startsWith("{\"Status\":\"running\",")) << json.output.toStdString();
    const ProgramHarness::Answer history = harness.Ask({"--history"});
    EXPECT_EQ(history.exitStatus, 0);
    EXPECT_TRUE(history.output.endsWith("Id=slow-1\n")) << history.output.toStdString();

    // The writer's next batch waits for this one: TALVEN has not taken it, it is no batch yet.
    ASSERT_TRUE(harness.DropBatch("ID;next\r\nN;1\r\n"));
    EXPECT_EQ(harness.Ask({"--outcome", "next"}).exitStatus, 1);

    ReadTheRoll();
    ASSERT_TRUE(harness.Await([&] { return Told("slow-1") && Told("next"); })) << harness.Errors().toStdString();
    for (const char* id : {"slow-1", "next"}) {
        const ProgramHarness::Answer told = harness.Ask({"--outcome", id});
        EXPECT_EQ(told.exitStatus, 0) << id;
        EXPECT_TRUE(told.output.contains("Status=printed\nLine=0\n")) << told.output.toStdString();
    }
    EXPECT_TRUE(harness.Running());
}

// A writer that crashed and comes back before TALVEN does is told what the next start will tell it.
TEST_F(OutcomeTest, AfterAKillTheBatchIsInterruptedBeforeTheRestartAsAfterIt)
{
    ASSERT_TRUE(RunUntilTheReceiptPrints("kill-1"));
    harness.Program().kill();
    ASSERT_TRUE(harness.AwaitExit());

    const ProgramHarness::Answer before = harness.Ask({"--outcome", "kill-1"});
    EXPECT_EQ(before.exitStatus, 0) << before.output.toStdString();
    for (const char* line : {"Status=interrupted\n", "Documents=0\n", "OpenDocument=unknown\n", "Finished=\n"})
        EXPECT_TRUE(before.output.contains(line)) << line << "\n" << before.output.toStdString();
    EXPECT_TRUE(harness.Ask({"--outcome", "kill-1", "--json"}).output.contains("\"Finished\":null,"));
    EXPECT_TRUE(harness.Ask({"--history"}).output.endsWith(before.output));

    ASSERT_TRUE(harness.WriteEmulatorSettings(""));
    ASSERT_TRUE(harness.Start());
    ASSERT_TRUE(harness.Await([&] { return Told("kill-1"); })) << harness.Errors().toStdString();
    const ProgramHarness::Answer after = harness.Ask({"--outcome", "kill-1"});
    EXPECT_EQ(after.exitStatus, 0);
    EXPECT_FALSE(after.output.contains("Finished=\n")) << after.output.toStdString();
    EXPECT_EQ(LinesBut(after.output, "Finished"), LinesBut(before.output, "Finished"))
        << before.output.toStdString() << after.output.toStdString();
}

TEST(OutcomeStartTest, TheHistorysTemporaryFileLeftByAKillIsRemovedAtStart)
{
    ProgramHarness harness;
    ASSERT_TRUE(harness.IsValid());
    const QString leftover = harness.Data() + "/talven/history.log.Ab12Zx";
    const QString other = harness.Data() + "/talven/history.log.bak";
    ASSERT_TRUE(WriteFile(leftover, "half a history"));
    ASSERT_TRUE(WriteFile(other, "the user's copy"));
    ASSERT_TRUE(harness.Start());
    EXPECT_TRUE(harness.Await([&] { return !QFileInfo::exists(leftover); })) << harness.Errors().toStdString();
    EXPECT_TRUE(QFileInfo::exists(other));
}

} // namespace
} // namespace talven::e2e
