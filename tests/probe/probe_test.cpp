#include "base/error.h"
#include "printer/probe.h"
#include "printer/serial_port_list.h"
#include "tests/support/error_of.h"
#include "tests/support/fake_serial_port.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>

namespace talven {
namespace {

// Every test gets a profile of its own, even where nothing should read it.
class OwnProfile : public ::testing::Test {
protected:
    void SetUp() override { talven::testing::UseProfileIn(profile_.Path()); }

private:
    talven::testing::TempFolder profile_{"probe-test"};
};

// Logs 'S' per sleep, 'P' per message pass and 'T' per tick read. The counter reads the scripted
// ticks first, then a clock that every sleep moves on by sleepMs.
struct CountingWait : WaitServices {
    std::string log;
    std::deque<std::uint32_t> ticks;
    std::uint32_t now = 0;
    std::uint32_t sleepMs = 10; // a sleep lasts a timer period, as on Windows
    int passes = 0;
    std::function<void(int pass)> onPass;

    void Sleep1ms() override
    {
        log += 'S';
        now += sleepMs;
    }
    void ProcessMessages() override
    {
        log += 'P';
        if (onPass)
            onPass(passes);
        ++passes;
    }
    std::uint32_t TickCount() override
    {
        log += 'T';
        if (!ticks.empty()) {
            now = ticks.front();
            ticks.pop_front();
        }
        return now;
    }
};

std::string Repeat(const std::string& part, std::size_t times)
{
    std::string all;
    for (std::size_t i = 0; i < times; ++i)
        all += part;
    return all;
}

struct WaitCase {
    const char* name;
    std::uint32_t ms;
    std::uint32_t sleepMs;
    std::deque<std::uint32_t> ticks; // the first is read before the cycles
    std::size_t cycles;
    std::size_t passesAfter;
    std::size_t cyclesToNominalLength;
};

void PrintTo(const WaitCase& c, std::ostream* out) { *out << c.name; }

class PumpingWaitTest : public OwnProfile, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(PumpingWaitTest, CountsCyclesThenWaitsTheRestByTheTickCounter)
{
    const WaitCase& c = GetParam();
    CountingWait wait;
    wait.sleepMs = c.sleepMs;
    wait.ticks = c.ticks;
    PumpingWait(c.ms, wait);
    EXPECT_EQ(wait.log, "T" + Repeat("SP", c.cycles) + "T" + Repeat("PT", c.passesAfter) +
                            Repeat("SPT", c.cyclesToNominalLength));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PumpingWaitTest,
    ::testing::Values(WaitCase{"ZeroIsOneCycleAndOnePass", 0, 10, {}, 1, 1, 0},
                      WaitCase{"NominalLengthIs301CyclesAndOnePass", 3000, 10, {}, 301, 1, 0},
                      WaitCase{"RestByTheTickCounter", 25, 0, {480, 500, 501, 503, 505}, 3, 3, 0},
                      WaitCase{"RestUntilTheCounterHasMoved", 25, 0, {481, 500, 500, 500, 504, 506}, 3, 4, 0},
                      // The counter wraps: a reading below the start ends the rest early, not the wait.
                      WaitCase{"CounterWrapEndsTheRestEarly", 29, 1, {0xFFFFFFF0u, 0xFFFFFFFEu, 0xFFFFFFFFu, 0u},
                               3, 2, 13},
                      // Where a 1 ms sleep lasts 1 ms, the cycles alone would listen a tenth of the time.
                      WaitCase{"ShortSleepsLastTheNominalLength", 3000, 1, {}, 301, 1, 2699},
                      WaitCase{"NominalLengthAcrossTheCounterWrap", 3000, 1, {0xFFFFFF00u}, 301, 1, 2699}),
    [](const ::testing::TestParamInfo<WaitCase>& c) { return std::string(c.param.name); });

struct FakeWindow : PrinterDisplay {
    std::string portName = "COM2";
    std::vector<Balloon> balloons;

    std::string PortName() override { return portName; }
    void ShowBalloon(const Balloon& balloon) override { balloons.push_back(balloon); }
    void ShowIdentity(IdentityLabel, const std::string&) override {}
};

class ProbePortTest : public OwnProfile {
protected:
    void SetUp() override
    {
        OwnProfile::SetUp();
        port.OnRxChar = [this](int count) { BComPort1RxChar(state, port, count); };
    }

    // Runs action at the given message pass of the wait.
    void AtPass(int pass, std::function<void()> action)
    {
        auto previous = wait.onPass;
        wait.onPass = [=](int now) {
            if (previous)
                previous(now);
            if (now == pass)
                action();
        };
    }

    bool Probe() { return ProbePort(state, window, port, wait); }

    ProgramState state;
    FakeWindow window;
    testing::FakeSerialPort port;
    CountingWait wait;
};

const Balloon NotFoundOnCom2{"monitor", "Касса не найдена на COM2", BalloonIcon::Error, 10};
const Balloon Com2Open{"monitor", "COM2 открыт", BalloonIcon::Information, 10};

TEST_F(ProbePortTest, SilentDeviceIsNotFound)
{
    EXPECT_FALSE(Probe());
    EXPECT_TRUE(state.BatchStop);
    EXPECT_EQ(window.balloons, std::vector<Balloon>{NotFoundOnCom2});
    EXPECT_EQ(port.log, (std::vector<std::string>{"SetPort COM2", "Open", "Close"}));
    EXPECT_EQ(std::count(wait.log.begin(), wait.log.end(), 'S'), 301);
}

TEST_F(ProbePortTest, DeviceSendingDuringTheWaitIsFound)
{
    AtPass(100, [this] { port.Receive(std::string("\0\x06", 2)); });
    EXPECT_TRUE(Probe());
    EXPECT_FALSE(state.BatchStop);
    EXPECT_EQ(state.ProbeReply, std::string("\0\x06", 2));
    EXPECT_EQ(window.balloons, std::vector<Balloon>{Com2Open});
    EXPECT_FALSE(port.Connected());
}

TEST_F(ProbePortTest, SilentDeviceAfterAnEarlierAnswerIsNotFound)
{
    AtPass(10, [this] { port.Receive("ok"); });
    ASSERT_TRUE(Probe());

    wait = CountingWait{};
    window.portName = "COM3";
    EXPECT_FALSE(Probe());
    EXPECT_TRUE(state.BatchStop);
    EXPECT_EQ(window.balloons.back().text, "Касса не найдена на COM3");
}

TEST_F(ProbePortTest, SeveralReceiveEventsLeaveOnlyTheLastRead)
{
    AtPass(10, [this] { port.Receive("AB"); });
    AtPass(20, [this] { port.Receive("CDE"); });
    EXPECT_TRUE(Probe());
    EXPECT_EQ(state.ProbeReply, "CDE");
}

TEST_F(ProbePortTest, BalloonFollowsBatchStopNotTheResult)
{
    state.BatchStop = true;
    AtPass(10, [this] { port.Receive("x"); });
    EXPECT_TRUE(Probe());
    EXPECT_EQ(window.balloons, std::vector<Balloon>{NotFoundOnCom2});
}

TEST_F(ProbePortTest, NameEditedDuringTheWaitOnlyChangesTheBalloon)
{
    AtPass(5, [this] { window.portName = "COM7"; });
    AtPass(10, [this] { port.Receive("x"); });
    EXPECT_TRUE(Probe());
    EXPECT_EQ(port.log.front(), "SetPort COM2");
    EXPECT_EQ(window.balloons, (std::vector<Balloon>{{"monitor", "COM7 открыт", BalloonIcon::Information, 10}}));
}

TEST_F(ProbePortTest, ProbeEnteredDuringTheWaitFailsAndLeavesTheRunningProbeAlone)
{
    AtPass(10, [this] { port.Receive("x"); });
    AtPass(20, [this] {
        CountingWait nestedWait;
        EXPECT_EQ(testing::ErrorOf([&] { ProbePort(state, window, port, nestedWait); }),
                  "Нельзя менять свойство, пока порт открыт");
    });
    EXPECT_TRUE(Probe());
    EXPECT_EQ(window.balloons, std::vector<Balloon>{Com2Open});
}

// No port chosen: nothing is opened, the batch stops saying why, and the balloon says so too.
TEST_F(ProbePortTest, NoPortChosenStopsTheBatchSayingSo)
{
    window.portName = "";
    EXPECT_FALSE(Probe());
    EXPECT_TRUE(state.BatchStop);
    EXPECT_EQ(state.StopMessage,
              "Порт не выбран: выберите порт в окне TALVEN (или отключите поиск кассы на порту: ProbePort=0)");
    EXPECT_TRUE(port.log.empty());
    EXPECT_EQ(window.balloons,
              (std::vector<Balloon>{{"monitor", "Касса не найдена: COM-порт не выбран", BalloonIcon::Error, 10}}));
}

struct PortFailure {
    const char* name;
    bool atOpen;
    bool batchStopBefore;
    const char* message;
};

void PrintTo(const PortFailure& c, std::ostream* out) { *out << c.name; }

class ProbePortFailureTest : public ProbePortTest, public ::testing::WithParamInterface<PortFailure> {};

TEST_P(ProbePortFailureTest, PropagatesWithoutBalloonAndLeavesBatchStop)
{
    const PortFailure& f = GetParam();
    (f.atOpen ? port.openFailure : port.closeFailure) = f.message;
    state.BatchStop = f.batchStopBefore;
    EXPECT_EQ(testing::ErrorOf([this] { Probe(); }), f.message);
    EXPECT_EQ(state.BatchStop, f.batchStopBefore);
    EXPECT_TRUE(window.balloons.empty());
    EXPECT_EQ(wait.passes, f.atOpen ? 0 : 302);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProbePortFailureTest,
    ::testing::Values(PortFailure{"NoSuchDevice", true, false, "Попытка открыть несуществующий COM-порт"},
                      PortFailure{"HeldByAnotherProgramWithBatchStopSet", true, true, "Порт занят другой программой"},
                      PortFailure{"CloseFails", false, false, "Ошибка функции PurgeComm"}),
    [](const ::testing::TestParamInfo<PortFailure>& c) { return std::string(c.param.name); });

struct FixedSource : SerialPortSource {
    std::vector<std::string> system;
    std::vector<std::string> lines;
    std::vector<std::string> SystemPorts() override { return system; }
    std::vector<std::string> VirtualLines() override { return lines; }
};

bool CaselessLess(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

struct ListCase {
    const char* name;
    std::vector<std::string> system;
    std::vector<std::string> lines;
    std::vector<std::string> expected;
};

void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

class ListSerialPortsTest : public OwnProfile, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ListSerialPortsTest, ReplacesTheTargetWithTheSortedNames)
{
    FixedSource source;
    source.system = GetParam().system;
    source.lines = GetParam().lines;
    std::vector<std::string> target{"stale", "entries"};
    ListSerialPorts(target, source, CaselessLess);
    EXPECT_EQ(target, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListSerialPortsTest,
    ::testing::Values(ListCase{"NamesSortTextually", {"COM2", "COM10", "COM1"}, {}, {"COM1", "COM10", "COM2"}},
                      ListCase{"VirtualLinesAmongSystemPorts", {"ttyS0"}, {"/data/talven/ports/vline"},
                               {"/data/talven/ports/vline", "ttyS0"}},
                      ListCase{"VirtualLinesOnly", {}, {"/p/b", "/p/a"}, {"/p/a", "/p/b"}},
                      // Names equal under the collation keep their order.
                      ListCase{"EqualNamesKeepTheirOrder", {"com1", "ttyS1", "COM1"}, {}, {"com1", "COM1", "ttyS1"}}),
    [](const ::testing::TestParamInfo<ListCase>& c) { return std::string(c.param.name); });

using ListSerialPortsEmptyTest = OwnProfile;

TEST_F(ListSerialPortsEmptyTest, NoPortAtAllIsAnEmptyList)
{
    FixedSource none;
    std::vector<std::string> target{"COM1", "COM2"};
    ListSerialPorts(target, none, CaselessLess);
    EXPECT_TRUE(target.empty());
}

} // namespace
} // namespace talven
