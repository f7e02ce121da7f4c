// A probe ends soon after the device has been heard, and still listens its whole wait for a device
// that says nothing; counted in the wait's own cycles and passes.

#include "printer/probe.h"
#include "tests/support/fake_serial_port.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace talven {
namespace {

// Counts sleeps and passes; every sleep moves the counter on by sleepMs. The device sends at the
// passes given.
struct ScriptedWait : WaitServices {
    std::uint32_t now = 0;
    std::uint32_t sleepMs = 10;
    int sleeps = 0;
    int passes = 0;
    std::map<int, std::function<void()>> atPass;

    void Sleep1ms() override
    {
        ++sleeps;
        now += sleepMs;
    }
    void ProcessMessages() override
    {
        if (const auto action = atPass.find(passes); action != atPass.end())
            action->second();
        ++passes;
    }
    std::uint32_t TickCount() override { return now; }
};

struct Window : PrinterDisplay {
    std::vector<Balloon> balloons;
    std::string PortName() override { return "COM2"; }
    void ShowBalloon(const Balloon& balloon) override { balloons.push_back(balloon); }
    void ShowIdentity(IdentityLabel, const std::string&) override {}
};

struct AnswerCase {
    const char* name;
    std::uint32_t sleepMs;            // 10: a timer period, as on Windows; 1: as here
    std::vector<int> sendsAtPass;     // nothing: a silent device
    int passes;                       // of the whole probe
    bool found;
    std::string reply;
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class ProbeAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ProbeAnswerTest, EndsOnceTheDeviceHasBeenHeard)
{
    const AnswerCase& c = GetParam();
    ProgramState state;
    Window window;
    testing::FakeSerialPort port;
    port.OnRxChar = [&](int count) { BComPort1RxChar(state, port, count); };
    ScriptedWait wait;
    wait.sleepMs = c.sleepMs;
    for (std::size_t i = 0; i < c.sendsAtPass.size(); ++i)
        wait.atPass[c.sendsAtPass[i]] = [&port, i] { port.Receive(std::string(i + 1, 'a' + static_cast<char>(i))); };

    EXPECT_EQ(ProbePort(state, window, port, wait), c.found);
    EXPECT_EQ(wait.passes, c.passes);
    EXPECT_EQ(state.ProbeReply, c.reply);
    EXPECT_EQ(state.BatchStop, !c.found);
    EXPECT_EQ(port.log, (std::vector<std::string>{"SetPort COM2", "Open", "Close"}));
    ASSERT_EQ(window.balloons.size(), 1u);
    EXPECT_EQ(window.balloons[0].text, c.found ? "COM2 открыт" : "Касса не найдена на COM2");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeAnswerTest,
    ::testing::Values(
        // 301 cycles and the one pass after them.
        AnswerCase{"SilentDeviceIsListenedToTheEnd", 10, {}, 302, false, ""},
        // Where a sleep lasts a millisecond, the wait goes on to its nominal 3000 ms.
        AnswerCase{"SilentDeviceIsListenedToTheNominalLength", 1, {}, 3001, false, ""},
        // The pass that heard it and thirty more.
        AnswerCase{"AnswerAtOnceEndsThirtyPassesLater", 10, {0}, 31, true, "a"},
        AnswerCase{"AnswerAtOnceWithShortSleeps", 1, {0}, 31, true, "a"},
        AnswerCase{"AnswerLaterEndsThirtyPassesAfterIt", 1, {1500}, 1531, true, "a"},
        // An answer in pieces is judged by its last read; the first piece starts the count, and a piece
        // after the count has run out is no longer listened for.
        AnswerCase{"AnswerInPiecesKeepsTheLastRead", 10, {5, 20, 40}, 36, true, "bb"},
        // The wait never runs past its own end for an answer that came late in it.
        AnswerCase{"AnswerNearTheEndEndsWithTheWait", 10, {290}, 302, true, "a"}),
    [](const ::testing::TestParamInfo<AnswerCase>& c) { return std::string(c.param.name); });

} // namespace
} // namespace talven
