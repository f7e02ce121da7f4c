// The writer takes the CommandFile away or replaces it at the wrong moment: nothing is lost, nothing
// runs twice.
#include "exchange/interpreter.h"
#include "exchange/poller.h"
#include "tests/exchange/exchange_test_support.h"
#include "tests/reliability/core_support.h"

#include <cstdio>

namespace talven::testing {
namespace {

class CommandFileChangeTest : public ExchangeTest {
protected:
    // One tick's poll; every line it runs goes through the interpreter and is noted.
    void Tick(const std::function<void()>& afterFirstLine = {})
    {
        bool first = true;
        PollExchangeFolder(state, Folder(), [&](const std::string& line) {
            ran.push_back(line);
            ExecuteCommandLine(state, printer, regional, line);
            if (std::exchange(first, false) && afterFirstLine)
                afterFirstLine();
        });
    }

    // The writer's way of replacing the CommandFile: a complete new file renamed over the old one.
    void Replace(const std::string& content) const
    {
        const std::string next = Write("Check.new", content);
        ASSERT_EQ(std::rename(next.c_str(), PathOf(CommandFileName).c_str()), 0);
    }

    ProgramState state;
    std::shared_ptr<CountingDriver> driver = std::make_shared<CountingDriver>();
    FoundPrinter printer{state, driver};
    RegionalSettings regional = RegionalSettings::Russian();
    std::vector<std::string> ran;
};

const std::string Receipt = "S;1;Bread;1;1.00;pc;1;1;4601234567890\r\nS;1;Milk;1;2.00;pc;1;1;4607012345678\r\nT;1;0;3\r\n";
const std::vector<std::string> ReceiptLines{"S;1;Bread;1;1.00;pc;1;1;4601234567890", "S;1;Milk;1;2.00;pc;1;1;4607012345678", "T;1;0;3"};

TEST_F(CommandFileChangeTest, AnnouncedFileTakenAwayIsWaitedForAndRunOnceWhenBack)
{
    Write(CommandFileName, Receipt);
    Write(FlagFileName, "");
    std::filesystem::remove(PathOf(CommandFileName));
    Tick();
    Tick();
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(IsRegularFile(PathOf(FlagFileName)));

    Write(CommandFileName, Receipt);
    Tick();
    Tick();
    EXPECT_EQ(ran, ReceiptLines);
    EXPECT_EQ(driver->counts["FullProd"], 2);
    EXPECT_FALSE(IsRegularFile(PathOf(FlagFileName)));
}

TEST_F(CommandFileChangeTest, FileRemovedDuringTheBatchIsReadToItsEnd)
{
    Write(CommandFileName, Receipt);
    Write(FlagFileName, "");
    Tick([&] { std::filesystem::remove(PathOf(CommandFileName)); });
    Tick();
    EXPECT_EQ(ran, ReceiptLines);
    EXPECT_EQ(driver->counts["Oplata"], 1);
}

// The writer does not wait for the batch to end: the running batch keeps the file it opened, its later
// lines leave the new announcement alone (the second sale opens no receipt, the zero receipt deletes
// nothing), and the new file runs once, when its announcement is seen after the batch.
TEST_F(CommandFileChangeTest, FileReplacedAndAnnouncedDuringTheBatchRunsOnceAfterIt)
{
    Write(CommandFileName, Receipt + "N;1\r\n");
    Write(FlagFileName, "");
    Tick([&] {
        Replace("X;1\r\n");
        Write(FlagFileName, "");
        Tick(); // a tick nested in the batch, as during the probe's wait
    });
    std::vector<std::string> expected = ReceiptLines;
    expected.push_back("N;1");
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(driver->counts["ExecProcFP BegChk"], 2); // the receipt and the zero receipt
    EXPECT_EQ(driver->counts["FullProd"], 2);
    EXPECT_TRUE(IsRegularFile(PathOf(FlagFileName)));

    Tick();
    Tick();
    expected.push_back("X;1");
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(printer.detections, 3); // the receipt, the zero receipt, the X report
    EXPECT_FALSE(IsRegularFile(PathOf(FlagFileName)));
}

} // namespace
} // namespace talven::testing
