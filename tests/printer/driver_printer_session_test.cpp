#include "base/error.h"
#include "printer/driver_loader.h"
#include "printer/driver_printer_session.h"
#include "printer/probe.h"
#include "tests/support/error_of.h"
#include "tests/support/fake_serial_port.h"
#include "tests/support/recording_driver.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace talven {
namespace {

namespace fs = std::filesystem;
using testing::ErrorOf;
using testing::FakeSerialPort;
using testing::RecordedCall;
using testing::RecordingFactory;

// The probe's wait: a message pass delivers what the open port has received.
class FakeWait : public WaitServices {
public:
    explicit FakeWait(FakeSerialPort& port) : port_(port) {}
    void Sleep1ms() override { ++ticks_; }
    void ProcessMessages() override { port_.DeliverWaiting(); }
    std::uint32_t TickCount() override { return ticks_; }

private:
    FakeSerialPort& port_;
    std::uint32_t ticks_ = 0;
};

class FakeWindow : public PrinterDisplay {
public:
    std::vector<Balloon> balloons;
    std::vector<std::pair<IdentityLabel, std::string>> identity;

    std::string PortName() override { return "ttyS0"; }
    void ShowBalloon(const Balloon& balloon) override { balloons.push_back(balloon); }
    void ShowIdentity(IdentityLabel label, const std::string& caption) override { identity.emplace_back(label, caption); }
};

std::string Describe(const RecordedCall& call)
{
    static const char* const kinds[] = {"method", "get", "put"};
    std::string text = std::to_string(call.object) + " " + call.name + " " + kinds[static_cast<int>(call.kind)];
    for (std::size_t i = 0; i < call.args.size(); ++i)
        text += (i == 0 ? " " : "|") +
                (call.args[i].kind == ArgKind::Number ? std::to_string(call.args[i].number) : call.args[i].text);
    return text;
}

using Lines = std::vector<std::string>;

class PrinterSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::UseProfileIn(root);
        port.OnRxChar = [this](int count) { BComPort1RxChar(state, port, count); };
        port.sends = {"\x06"};
    }

    PrinterSessionParts Parts(DriverFactory& factory)
    {
        return {state, window, port, wait, factory, [this] { return accessCode; }};
    }

    Lines Calls() const
    {
        Lines lines;
        for (const RecordedCall& call : drivers.script->calls)
            lines.push_back(Describe(call));
        return lines;
    }

    testing::TempFolder temp{"talven-session"};
    fs::path root = temp.Path();
    ProgramState state;
    FakeWindow window;
    FakeSerialPort port;
    FakeWait wait{port};
    RecordingFactory drivers;
    PrinterSessionParts parts = Parts(drivers);
    std::string accessCode = "531246";
};

TEST_F(PrinterSessionTest, SilentPortCreatesNoObjectAndCallsNothing)
{
    port.sends = {""};
    EXPECT_FALSE(DetectPrinter(parts));
    EXPECT_TRUE(state.PrinterDriver.Empty());
    EXPECT_TRUE(drivers.progIds.empty());
    EXPECT_TRUE(state.BatchStop);

    port.sends = {"\x06", ""};
    port.opens = 0;
    state.BatchStop = false;
    ASSERT_TRUE(DetectPrinter(parts));
    EXPECT_FALSE(DetectPrinter(parts));
    EXPECT_EQ(drivers.progIds.size(), 1u);
    state.PrinterDriver.Call("CloseFP");
    EXPECT_EQ(Calls(), (Lines{"1 ShowErr put 1", "1 FindFP method 1", "1 CloseFP method"}));
}

TEST_F(PrinterSessionTest, FindFPDecidesWhetherThePrinterWasFound)
{
    for (const auto& [answer, found] : std::vector<std::pair<std::int32_t, bool>>{{0, true}, {3, false}}) {
        SCOPED_TRACE(answer);
        drivers.script = std::make_shared<testing::DriverScript>();
        drivers.progIds.clear();
        drivers.script->results["FindFP"] = {answer};
        window.balloons.clear();

        EXPECT_EQ(DetectPrinter(parts), found);
        EXPECT_EQ(drivers.progIds, (Lines{"VELDRIX.TALVEN"}));
        EXPECT_EQ(Calls(), (Lines{"1 ShowErr put 1", "1 FindFP method 1"}));
        EXPECT_FALSE(state.BatchStop);
        EXPECT_EQ(window.balloons.size(), 1u);
        EXPECT_FALSE(state.PrinterDriver.Empty());
    }
}

TEST_F(PrinterSessionTest, DriverThatCannotBeCreatedLeavesThePreviousObject)
{
    const fs::path folder = root / "drivers";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms(0755));
    fs::copy_file(TALVEN_TEST_DRIVER, folder / "VELDRIX.TALVEN.so");
    const fs::path journal = root / "journal";
    setenv("TALVEN_TEST_DRIVER_JOURNAL", journal.c_str(), 1);
    DriverLoader loader({folder.string()});
    PrinterSessionParts real = Parts(loader);

    ASSERT_TRUE(DetectPrinter(real));
    fs::remove(folder / "VELDRIX.TALVEN.so");
    EXPECT_EQ(ErrorOf([&] { DetectPrinter(real); }), "Не найден драйвер кассы \"VELDRIX.TALVEN\": нет файла " +
                                                        (folder / "VELDRIX.TALVEN.so").string() +
                                                        " (Invalid class string, ProgID: \"VELDRIX.TALVEN\")");
    state.PrinterDriver.Call("CloseFP");

    std::ifstream file(journal);
    Lines lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    EXPECT_EQ(lines, (Lines{"1 ShowErr put 1", "1 FindFP method 1", "1 CloseFP method"}));
}

TEST_F(PrinterSessionTest, SalesSessionOpensThenShowsTheIdentity)
{
    drivers.script->results["FactoryNumberStr"] = {std::string("0012345")};
    drivers.script->results["ModelFP"] = {std::string("ФП-01")};
    ASSERT_TRUE(DetectPrinter(parts));
    OpenSalesSession(parts);

    EXPECT_EQ(Calls(), (Lines{"1 ShowErr put 1", "1 FindFP method 1", "1 InitFP method 1|0",
                              "1 FactoryNumberStr get", "1 ModelFP get"}));
    EXPECT_EQ(window.identity, (std::vector<std::pair<IdentityLabel, std::string>>{
                                   {IdentityLabel::FactoryNumber, "0012345"}, {IdentityLabel::Model, "ФП-01"}}));
}

TEST_F(PrinterSessionTest, ReportSessionDetectsAgainAndOpensOnlyWhenFound)
{
    struct Case {
        const char* what;
        std::vector<std::string> sends;
        std::deque<Variant> findFP;
        Lines calls;
    };
    const std::vector<Case> cases{
        {"found again", {"\x06"}, {0, 0},
         {"1 ShowErr put 1", "1 FindFP method 1", "2 ShowErr put 1", "2 FindFP method 1", "2 InitFP method 14|531246",
          "2 FactoryNumberStr get", "2 ModelFP get"}},
        {"second FindFP not 0", {"\x06"}, {0, 1},
         {"1 ShowErr put 1", "1 FindFP method 1", "2 ShowErr put 1", "2 FindFP method 1", "2 FactoryNumberStr get",
          "2 ModelFP get"}},
        {"second probe silent", {"\x06", ""}, {0},
         {"1 ShowErr put 1", "1 FindFP method 1", "1 FactoryNumberStr get", "1 ModelFP get"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drivers.script = std::make_shared<testing::DriverScript>();
        drivers.script->results["FindFP"] = c.findFP;
        drivers.script->results["FactoryNumberStr"] = {std::string("0012345")};
        drivers.progIds.clear();
        port.sends = c.sends;
        port.opens = 0;
        state.BatchStop = false;
        window.balloons.clear();
        window.identity.clear();

        ASSERT_TRUE(DetectPrinter(parts));
        OpenReportSession(parts);
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_EQ(window.identity.size(), 2u);
        // The access code goes to the driver and nowhere else.
        for (const Balloon& balloon : window.balloons)
            EXPECT_EQ((balloon.title + balloon.text).find(accessCode), std::string::npos);
        for (const auto& [label, caption] : window.identity)
            EXPECT_EQ(caption.find(accessCode), std::string::npos);
    }
}

TEST_F(PrinterSessionTest, ReportNumberGoesInDecimalWithDriverReply)
{
    drivers.script->refReplies["ExecProcFP"] = "принято";
    state.PrinterDriver = AutomationObject(drivers.Create(DriverProgId));
    for (const auto& [number, text] : std::vector<std::pair<std::int32_t, std::string>>{
             {21, "21"}, {-1, "-1"}, {-2147483647 - 1, "-2147483648"}}) {
        SCOPED_TRACE(text);
        drivers.script->calls.clear();
        state.DriverReply = "прежний";
        RunReport(parts, number);
        EXPECT_EQ(Calls(), (Lines{"1 ExecProcFP method PrintReport|1|" + text + "|прежний"}));
        EXPECT_EQ(drivers.script->calls[0].args[3].kind, ArgKind::TextByRef);
        EXPECT_EQ(state.DriverReply, "принято");
    }
}

TEST_F(PrinterSessionTest, ModelThatCannotBeReadLeavesTheFactoryNumberShown)
{
    drivers.script->results["FactoryNumberStr"] = {std::string("0012345")};
    drivers.script->failures["ModelFP"] = "Принтер не отвечает.";
    ASSERT_TRUE(DetectPrinter(parts));
    EXPECT_EQ(ErrorOf([&] { OpenSalesSession(parts); }), "Принтер не отвечает");
    EXPECT_EQ(window.identity,
              (std::vector<std::pair<IdentityLabel, std::string>>{{IdentityLabel::FactoryNumber, "0012345"}}));
}

TEST(PrinterIdentifiedDuringRun, OnlyTheInitialCaptionMeansNotIdentified)
{
    EXPECT_FALSE(PrinterIdentifiedDuringRun("Не определен"));
    EXPECT_TRUE(PrinterIdentifiedDuringRun(""));
    EXPECT_TRUE(PrinterIdentifiedDuringRun("0012345"));
    EXPECT_TRUE(PrinterIdentifiedDuringRun("Не определена"));
}

} // namespace
} // namespace talven
