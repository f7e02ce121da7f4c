#include "base/error.h"
#include "printer/probe.h"
#include "printer/serial_port_list.h"
#include "printer/serial_line_posix.h"
#include "printer/serial_port_qt.h"
#include "printer/serial_port_source_qt.h"
#include "tests/support/case_name.h"
#include "tests/support/error_of.h"
#include "tests/support/hooked_wait_qt.h"
#include "tests/support/pty_line.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until_qt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talven {
namespace {

using testing::ErrorOf;
using testing::HookedWait;
using testing::NoError;
using testing::PtyLine;
using testing::WaitUntil;

struct RecordingWindow : PrinterDisplay {
    std::string portName;
    std::vector<Balloon> balloons;
    std::string PortName() override { return portName; }
    void ShowBalloon(const Balloon& balloon) override { balloons.push_back(balloon); }
    void ShowIdentity(IdentityLabel, const std::string&) override {}
};

class SerialQtTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::UseProfileIn(profile_.Path());
        port.OnRxChar = [this](int count) {
            counts.push_back(count);
            BComPort1RxChar(state, port, count);
        };
        window.portName = pty.Path();
    }

    bool Probe() { return ProbePort(state, window, port, wait); }

    // The device is free again: another program can take it.
    bool DeviceReleased(const std::string& name)
    {
        PosixSerialLine other;
        return ErrorOf([&] { other.Open(name); }) == "(no error)";
    }

    testing::TempFolder profile_{"talven-serial"};
    PtyLine pty;
    ProgramState state;
    RecordingWindow window;
    QtEventSerialPort port;
    HookedWait wait;
    std::vector<int> counts;
};

TEST_F(SerialQtTest, DeviceSendingDuringTheWaitIsFound)
{
    wait.onPass = [this](int pass) {
        if (pass == 1) {
            EXPECT_TRUE(pty.Send(std::string("\x06\0\xff", 3)));
        }
    };
    EXPECT_TRUE(Probe());
    EXPECT_EQ(state.ProbeReply, std::string("\x06\0\xff", 3));
    EXPECT_FALSE(state.BatchStop);
    EXPECT_EQ(window.balloons,
              (std::vector<Balloon>{{"monitor", pty.Path() + " открыт", BalloonIcon::Information, 10}}));
    EXPECT_LT(wait.passes, 302); // heard at once: the probe ends soon after
    EXPECT_FALSE(port.Connected());
    EXPECT_TRUE(DeviceReleased(pty.Path()));
}

TEST_F(SerialQtTest, SilentDeviceIsNotFoundEvenAfterAnEarlierAnswer)
{
    state.ProbeReply = "answer of an earlier probe";
    EXPECT_FALSE(Probe());
    EXPECT_TRUE(state.BatchStop);
    EXPECT_EQ(window.balloons,
              (std::vector<Balloon>{{"monitor", "Касса не найдена на " + pty.Path(), BalloonIcon::Error, 10}}));
    EXPECT_FALSE(port.Connected());
    EXPECT_TRUE(DeviceReleased(pty.Path()));
}

TEST_F(SerialQtTest, BytesSentBeforeTheOpenAreNoAnswer)
{
    EXPECT_TRUE(pty.Send("left over"));
    EXPECT_FALSE(Probe());
    EXPECT_TRUE(counts.empty());
}

TEST_F(SerialQtTest, EachReceiveEventReplacesTheReply)
{
    bool secondSent = false;
    wait.onPass = [&](int pass) {
        if (pass == 1) {
            EXPECT_TRUE(pty.Send("AB"));
        }
        if (!secondSent && state.ProbeReply == "AB") {
            EXPECT_TRUE(pty.Send("CDE"));
            secondSent = true;
        }
    };
    EXPECT_TRUE(Probe());
    EXPECT_TRUE(secondSent);
    EXPECT_EQ(state.ProbeReply, "CDE");
    EXPECT_EQ(counts, (std::vector<int>{2, 3}));
}

// Bytes that reach the line when no message pass follows belong to this open period all the same.
TEST_F(SerialQtTest, BytesWaitingWhenThePortClosesStillCount)
{
    port.SetPort(pty.Path());
    ASSERT_TRUE(port.Open());
    ASSERT_TRUE(pty.Send("late"));
    ASSERT_TRUE(pty.ArrivedAtFarEnd());
    EXPECT_TRUE(port.Close());
    EXPECT_EQ(counts, std::vector<int>{4});
    EXPECT_EQ(state.ProbeReply, "late");
    EXPECT_TRUE(DeviceReleased(pty.Path()));
}

// The wait's real message passes on a counter that each sleep moves on by 10 ms. The device answers
// as the wait reads the counter for the last time: the wait's second reading past 3000 ms, after its
// one message pass past the cycles.
struct LastMomentWait : WaitServices {
    explicit LastMomentWait(const PtyLine& device) : line(device) {}
    void Sleep1ms() override { now += 10; }
    void ProcessMessages() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }
    std::uint32_t TickCount() override
    {
        if (now >= 3000 && ++readingsPast3000 == 2) {
            sent = line.Send("\x06");
            arrived = sent && line.ArrivedAtFarEnd();
        }
        return now;
    }

    const PtyLine& line;
    std::uint32_t now = 0;
    int readingsPast3000 = 0;
    bool sent = false;
    bool arrived = false;
};

TEST_F(SerialQtTest, AnswerAtTheEndOfTheWaitIsFound)
{
    LastMomentWait lastMoment(pty);
    EXPECT_TRUE(ProbePort(state, window, port, lastMoment));
    EXPECT_TRUE(lastMoment.arrived);
    EXPECT_EQ(state.ProbeReply, "\x06");
    EXPECT_FALSE(state.BatchStop);
    EXPECT_EQ(window.balloons.back().text, pty.Path() + " открыт");
}

TEST_F(SerialQtTest, ReadTakesUpToCountWithoutWaiting)
{
    port.OnRxChar = [this](int count) { counts.push_back(count); };
    port.SetPort(pty.Path());
    ASSERT_TRUE(port.Open());
    EXPECT_TRUE(pty.Send("hello"));
    ASSERT_TRUE(WaitUntil([this] { return !counts.empty(); }));
    EXPECT_EQ(counts, std::vector<int>{5});
    std::string text = "previous";
    EXPECT_EQ(port.Read(text, 2), 2);
    EXPECT_EQ(text, "he");
    EXPECT_EQ(port.Read(text, 10), 3);
    EXPECT_EQ(text, "llo");
    EXPECT_EQ(port.Read(text, 10), 0);
    EXPECT_EQ(text, "");
    port.Close();
}

TEST_F(SerialQtTest, PortHeldByAnotherProgramFailsWithoutWaiting)
{
    PosixSerialLine other; // claims the line as TALVEN does: an flock
    other.Open(pty.Path());
    // The holder is named as far as the system tells: here, this very process.
    EXPECT_EQ(ErrorOf([this] { Probe(); }),
              "Порт занят другой программой: serial_qt_tests (процесс " + std::to_string(::getpid()) + ")");
    EXPECT_EQ(wait.passes, 0);
    EXPECT_TRUE(window.balloons.empty());
    EXPECT_FALSE(state.BatchStop);
    EXPECT_FALSE(port.Connected());
}

struct OpenFailure {
    const char* name;
    const char* message;
};

void PrintTo(const OpenFailure& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class SerialQtOpenFailureTest : public SerialQtTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(SerialQtOpenFailureTest, FailsWithoutWaitOrBalloon)
{
    window.portName = GetParam().name;
    EXPECT_EQ(ErrorOf([this] { Probe(); }), GetParam().message);
    EXPECT_EQ(wait.passes, 0);
    EXPECT_TRUE(window.balloons.empty());
    EXPECT_FALSE(state.BatchStop);
    EXPECT_FALSE(port.Connected());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialQtOpenFailureTest,
    ::testing::Values(OpenFailure{"ttyTALVEN_NONE", "Попытка открыть несуществующий COM-порт: /dev/ttyTALVEN_NONE"},
                      OpenFailure{"/nonexistent/line", "Попытка открыть несуществующий COM-порт: /nonexistent/line"},
                      OpenFailure{"/", "Ошибка функции SetupComm"},
                      OpenFailure{"null", "Ошибка функции SetCommState"}),
    [](const ::testing::TestParamInfo<OpenFailure>& c) { return testing::CaseName(c.param.name); });

TEST_F(SerialQtTest, NameCannotChangeWhileOpen)
{
    port.SetPort(pty.Path());
    ASSERT_TRUE(port.Open());
    EXPECT_TRUE(port.Open());
    EXPECT_EQ(ErrorOf([&] { port.SetPort(pty.Path()); }), "Нельзя менять свойство, пока порт открыт");
    EXPECT_EQ(ErrorOf([&] { port.SetPort("ttyS0"); }), "Нельзя менять свойство, пока порт открыт");
    EXPECT_EQ(port.Port(), pty.Path());
    EXPECT_TRUE(port.Close());
    EXPECT_TRUE(port.Close());
    port.SetPort("ttyS0");
    EXPECT_EQ(port.Port(), "ttyS0");
}

TEST_F(SerialQtTest, VirtualLineLinkIsListedAndProbed)
{
    const QString folder = QString::fromStdString(profile_.Path()) + "/data/talven/ports";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link(QString::fromStdString(pty.Path()), folder + "/vline"));
    ASSERT_TRUE(QFile::link(folder + "/gone", folder + "/stale"));
    QFile plain(folder + "/notes");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));

    QtSerialPortSource source;
    const std::string link = (folder + "/vline").toStdString();
    EXPECT_EQ(source.VirtualLines(), std::vector<std::string>{link});

    window.portName = link;
    wait.onPass = [this](int pass) {
        if (pass == 1) {
            EXPECT_TRUE(pty.Send("x"));
        }
    };
    EXPECT_TRUE(Probe());
    EXPECT_EQ(window.balloons.back().text, link + " открыт");
    EXPECT_TRUE(DeviceReleased(link));
}

TEST_F(SerialQtTest, OtherEndClosingDuringTheWaitEndsTheProbeCleanly)
{
    for (const bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "answered, then closed" : "closed silent");
        PtyLine line;
        window.portName = line.Path();
        state = ProgramState{};
        wait.passes = 0;
        wait.onPass = [&](int pass) {
            if (answered && pass == 1) {
                EXPECT_TRUE(line.Send("x"));
            }
            if (pass >= 10 && (!answered || !state.ProbeReply.empty()))
                line.HangUp();
        };
        EXPECT_EQ(Probe(), answered);
        EXPECT_EQ(state.BatchStop, !answered);
        EXPECT_FALSE(port.Connected());
        // The gone line's name may already belong to another pair, so the check that the
        // component is free again is made on a line of the test's own.
        EXPECT_EQ(ErrorOf([this] { port.SetPort(pty.Path()); }), NoError);
    }
}

TEST(QtCollateLessTest, SortsCaselessAndTextually)
{
    struct Source : SerialPortSource {
        std::vector<std::string> SystemPorts() override { return {"COM2", "com10", "COM1", "ttyS0"}; }
        std::vector<std::string> VirtualLines() override { return {}; }
    } source;
    std::vector<std::string> target;
    ListSerialPorts(target, source, QtCollateLess());
    EXPECT_EQ(target, (std::vector<std::string>{"COM1", "com10", "COM2", "ttyS0"}));
}

} // namespace
} // namespace talven
