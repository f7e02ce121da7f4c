// On a real line: a device that answers at once ends the probe long before its three seconds, counted
// in the wait's passes.

#include "printer/probe.h"
#include "printer/serial_port_qt.h"
#include "tests/support/hooked_wait_qt.h"
#include "tests/support/pty_line.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talven {
namespace {

struct LineWindow : PrinterDisplay {
    std::string portName;
    std::vector<Balloon> balloons;
    std::string PortName() override { return portName; }
    void ShowBalloon(const Balloon& balloon) override { balloons.push_back(balloon); }
    void ShowIdentity(IdentityLabel, const std::string&) override {}
};

class ProbeAnswerQtTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::UseProfileIn(profile_.Path());
        port.OnRxChar = [this](int count) { BComPort1RxChar(state, port, count); };
        window.portName = pty.Path();
    }

    testing::TempFolder profile_{"talven-probe-answer"};
    testing::PtyLine pty;
    ProgramState state;
    LineWindow window;
    QtEventSerialPort port;
    testing::HookedWait wait;
};

// The whole wait is 302 passes and more; once heard, thirty more passes end it.
TEST_F(ProbeAnswerQtTest, DeviceAnsweringAtOnceEndsTheProbe)
{
    int heardAt = -1;
    wait.onPass = [&](int pass) {
        if (pass == 0) {
            EXPECT_TRUE(pty.Send("\x06"));
        }
        if (heardAt < 0 && !state.ProbeReply.empty())
            heardAt = pass;
    };
    EXPECT_TRUE(ProbePort(state, window, port, wait));
    ASSERT_GE(heardAt, 0);
    EXPECT_EQ(wait.passes, heardAt + 30);
    EXPECT_LT(wait.passes, 302);
    EXPECT_EQ(state.ProbeReply, "\x06");
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(window.balloons,
              (std::vector<Balloon>{{"monitor", pty.Path() + " открыт", BalloonIcon::Information, 10}}));
}

// A device that talks all the time (an idle cash register) ends it just the same.
TEST_F(ProbeAnswerQtTest, DeviceTalkingAtEveryPassEndsTheProbe)
{
    wait.onPass = [&](int) { EXPECT_TRUE(pty.Send("\x05")); };
    EXPECT_TRUE(ProbePort(state, window, port, wait));
    EXPECT_LT(wait.passes, 302);
    EXPECT_FALSE(state.BatchStop);
}

} // namespace
} // namespace talven
