#include "base/wide_text_win32.h"
#include "printer/driver_factory_com_win32.h"
#include "printer/driver_printer_session.h"
#include "printer/probe.h"
#include "printer/serial_port_win32.h"
#include "printer/wait_services_win32.h"
#include "tests/support/error_of.h"
#include "tests/windows/temp_folder_win32.h"
#include "tests/windows/test_com_server_registration_win32.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/windows_win32.h"

#include <atomic>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace talven {
namespace {

using ::testing::ElementsAre;
using testing::ErrorOf;

// The two ends of the line that the suite's setup joins (a pseudo-terminal pair under Wine).
constexpr const char* LinePort = "COM41";
constexpr const wchar_t* LineDevice = L"\\\\.\\COM41";
constexpr const wchar_t* PeerDevice = L"\\\\.\\COM42";

// The device at the line's other end: writes what a printer would send.
class Peer {
public:
    Peer() : handle_(CreateFileW(PeerDevice, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~Peer()
    {
        StopSpeaking();
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool Opened() const { return handle_ != INVALID_HANDLE_VALUE; }
    void Send(const std::string& bytes) const
    {
        DWORD written = 0;
        WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
    // A device that speaks on its own: one byte every few milliseconds until stopped.
    void StartSpeaking()
    {
        speaker_ = std::thread([this] {
            while (!stop_) {
                Send("\x06");
                Sleep(20);
            }
        });
    }
    void StopSpeaking()
    {
        stop_ = true;
        if (speaker_.joinable())
            speaker_.join();
    }

private:
    HANDLE handle_;
    std::thread speaker_;
    std::atomic<bool> stop_ = false;
};

// Processes the main thread's messages until the condition holds or five seconds have passed.
template <typename Condition>
bool PumpUntil(Condition condition)
{
    Win32WaitServices wait;
    const DWORD start = GetTickCount();
    while (!condition() && GetTickCount() - start < 5000) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        wait.ProcessMessages();
    }
    return condition();
}

// Waits until the line's end at COM41 holds the given number of bytes (the pair's relay takes its
// time), looking through a handle of its own; false after five seconds.
bool AwaitQueued(DWORD count)
{
    HANDLE line = CreateFileW(LineDevice, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (line == INVALID_HANDLE_VALUE)
        return false;
    const DWORD start = GetTickCount();
    COMSTAT status{};
    DWORD errors = 0;
    while (ClearCommError(line, &errors, &status) && status.cbInQue < count && GetTickCount() - start < 5000)
        Sleep(1);
    CloseHandle(line);
    return status.cbInQue >= count;
}

class SerialLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!peer.Opened())
            GTEST_SKIP() << "no line between COM41 and COM42 (tests/windows/serial_line.sh sets it up)";
        port.SetPort(LinePort);
    }

    Win32SerialPort port;
    Peer peer;
};

TEST_F(SerialLine, ArrivalIsReportedOnTheMainThreadWithTheCountWaiting)
{
    ASSERT_TRUE(port.Open());
    // The pair's relay may pass the bytes on in more than one piece: each report counts what waits.
    int reported = 0;
    std::string received;
    std::vector<DWORD> threads;
    port.OnRxChar = [&](int count) {
        reported += count;
        threads.push_back(GetCurrentThreadId());
        std::string piece;
        EXPECT_EQ(port.Read(piece, count), count);
        received += piece;
    };
    peer.Send("abc");
    ASSERT_TRUE(PumpUntil([&] { return received.size() >= 3; }));
    EXPECT_EQ(reported, 3);
    EXPECT_EQ(received, "abc");
    EXPECT_THAT(threads, ::testing::Each(GetCurrentThreadId()));
    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(port.Connected());
}

TEST_F(SerialLine, BytesFromBeforeTheOpenAreNoAnswer)
{
    peer.Send("old");
    ASSERT_TRUE(AwaitQueued(3));
    ASSERT_TRUE(port.Open());
    std::string received;
    port.OnRxChar = [&](int count) { port.Read(received, count); };
    peer.Send("new");
    ASSERT_TRUE(PumpUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, "new");
    port.Close();
}

// Waits, without handling any message, until one has been posted to the main thread.
bool AwaitPostedMessage()
{
    const DWORD start = GetTickCount();
    while (HIWORD(GetQueueStatus(QS_POSTMESSAGE)) == 0 && GetTickCount() - start < 5000)
        Sleep(1);
    return HIWORD(GetQueueStatus(QS_POSTMESSAGE)) != 0;
}

TEST_F(SerialLine, ArrivalStillPendingAtTheCloseIsHandledByIt)
{
    ASSERT_TRUE(port.Open());
    std::string received;
    port.OnRxChar = [&](int count) { port.Read(received, count); };
    peer.Send("z");
    ASSERT_TRUE(AwaitPostedMessage());
    EXPECT_TRUE(port.Close());
    EXPECT_EQ(received, "z");
}

TEST_F(SerialLine, OpenTwiceIsOneOpenAndThePortCannotBeRenamedMeanwhile)
{
    ASSERT_TRUE(port.Open());
    EXPECT_TRUE(port.Open());
    EXPECT_EQ(ErrorOf([&] { port.SetPort("COM1"); }), "Нельзя менять свойство, пока порт открыт");
    EXPECT_EQ(port.Port(), LinePort);
    EXPECT_TRUE(port.Close());
    EXPECT_TRUE(port.Close());
    EXPECT_EQ(ErrorOf([&] { port.SetPort("COM1"); }), testing::NoError);
}

TEST_F(SerialLine, HandlersFailureReachesTheCloseAndThePortIsReleased)
{
    ASSERT_TRUE(port.Open());
    int calls = 0;
    port.OnRxChar = [&](int) {
        ++calls;
        throw Error("handler failed");
    };
    peer.Send("x");
    ASSERT_TRUE(PumpUntil([&] { return calls > 0; }));
    peer.Send("y");
    EXPECT_EQ(ErrorOf([&] { port.Close(); }), "handler failed");
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(port.Connected());
}

// What a probe needs of the main window: the port box's text and the balloons.
class RecordingWindow : public PrinterDisplay {
public:
    std::string PortName() override { return LinePort; }
    void ShowBalloon(const Balloon& balloon) override { balloons.push_back(balloon); }
    void ShowIdentity(IdentityLabel label, const std::string& caption) override
    {
        identities.push_back({label, caption});
    }
    std::vector<Balloon> balloons;
    std::vector<std::pair<IdentityLabel, std::string>> identities;
};

TEST_F(SerialLine, ProbeHearsADeviceThatSpeaks)
{
    ProgramState state;
    RecordingWindow window;
    Win32WaitServices wait;
    port.OnRxChar = [&](int count) { BComPort1RxChar(state, port, count); };
    peer.StartSpeaking();
    EXPECT_TRUE(ProbePort(state, window, port, wait));
    peer.StopSpeaking();
    EXPECT_FALSE(state.BatchStop);
    EXPECT_THAT(window.balloons, ElementsAre(Balloon{"monitor", "COM41 открыт", BalloonIcon::Information, 10}));
    EXPECT_FALSE(port.Connected());
}

TEST_F(SerialLine, ProbeOfASilentDeviceStopsTheBatch)
{
    ProgramState state;
    RecordingWindow window;
    Win32WaitServices wait;
    port.OnRxChar = [&](int count) { BComPort1RxChar(state, port, count); };
    EXPECT_FALSE(ProbePort(state, window, port, wait));
    EXPECT_TRUE(state.BatchStop);
    EXPECT_THAT(window.balloons,
                ElementsAre(Balloon{"monitor", "Касса не найдена на COM41", BalloonIcon::Error, 10}));
}

// The printer session as the program runs it: the probe on the real line, then the driver created
// by its ProgID through COM and called late-bound.
TEST_F(SerialLine, DetectedPrinterOpensASalesSessionThroughCom)
{
    const testing::RegisteredClass driverClass(L"VELDRIX.TALVEN", testing::TestServerClass, testing::TestServerPath());
    ProgramState state;
    RecordingWindow window;
    Win32WaitServices wait;
    ComDriverFactory drivers;
    PrinterSessionParts parts{state, window, port, wait, drivers, [] { return std::string("740319"); }};
    port.OnRxChar = [&](int count) { BComPort1RxChar(state, port, count); };
    peer.StartSpeaking();
    EXPECT_TRUE(DetectPrinter(parts));
    peer.StopSpeaking();
    OpenSalesSession(parts);
    EXPECT_THAT(window.identities, ElementsAre(std::pair{IdentityLabel::FactoryNumber, std::string("0012345")},
                                               std::pair{IdentityLabel::Model, std::string("ФП-01")}));
    state.DriverReply = "before";
    RunReport(parts, 7);
    EXPECT_EQ(state.DriverReply, "reply to before");
    EXPECT_EQ(VariantToText(state.PrinterDriver.Get("LastCall")).substr(0, 26), "ExecProcFP flags=1 lcid=0 ");
}

// A COM port that another program holds, as Windows keeps it. Wine keeps no sharing for a device (a
// second open of a port always succeeds) but does for a file on a disk, as Windows does: the port's
// device calls open, with the access and sharing the port itself asks for, a file that stands in for
// COM41, which the other program holds as it would hold the port.
std::wstring standIn;

void* OpenTheStandIn(const wchar_t* device, unsigned long access, unsigned long share, unsigned long disposition,
                     unsigned long flags)
{
    if (std::wstring(device) != LineDevice) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(standIn.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

// How the other program opened the port: the access it took and what it shares of it.
struct Holder {
    const char* name;
    DWORD access;
    DWORD share;
};

void PrintTo(const Holder& holder, std::ostream* out) { *out << holder.name; }

constexpr DWORD SharesAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class PortHeldByAnotherProgram : public ::testing::TestWithParam<Holder> {
protected:
    void SetUp() override
    {
        standIn = WideFromUtf8(folder.PathOf("COM41"));
        const HANDLE made = CreateFileW(standIn.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(made, INVALID_HANDLE_VALUE);
        CloseHandle(made);
    }
    void TearDown() override { standIn.clear(); }

    testing::WindowsTempFolder folder{"talven-held-port"};
};

TEST_P(PortHeldByAnotherProgram, IsBusy)
{
    SerialDeviceCalls calls = SystemSerialDeviceCalls();
    calls.createFile = OpenTheStandIn;
    Win32SerialPort port(calls);
    port.SetPort(LinePort);
    const HANDLE other =
        CreateFileW(standIn.c_str(), GetParam().access, GetParam().share, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ErrorOf([&] { port.Open(); }), "Порт занят другой программой");
    EXPECT_FALSE(port.Connected());
    CloseHandle(other);
    // Let go, the device opens and the port goes on to set the line up, which a file does not take.
    EXPECT_EQ(ErrorOf([&] { port.Open(); }), "Ошибка функции SetupComm");
    EXPECT_FALSE(port.Connected());
}

// A terminal program opens a port exclusively, as TALVEN does; one that shares what it opened still
// finds TALVEN's open refused, as TALVEN shares nothing.
INSTANTIATE_TEST_SUITE_P(
    Holders, PortHeldByAnotherProgram,
    ::testing::Values(Holder{"Exclusively", GENERIC_READ | GENERIC_WRITE, 0},
                      Holder{"SharingItsReadingAndWriting", GENERIC_READ | GENERIC_WRITE, SharesAll},
                      Holder{"SharingItsReading", GENERIC_READ, SharesAll},
                      Holder{"SharingItsWriting", GENERIC_WRITE, SharesAll}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Either answer Windows gives to an open of a port another program holds: "access denied" from a COM
// port's driver, which lets one open at a time, and a sharing violation where the holder's sharing
// and the open's conflict.
template <DWORD error>
SerialDeviceCalls RefusingOpen()
{
    SerialDeviceCalls calls = SystemSerialDeviceCalls();
    calls.createFile = [](const wchar_t*, unsigned long, unsigned long, unsigned long, unsigned long) -> void* {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    };
    return calls;
}

TEST(SerialPortHeld, ByAnotherProgramIsBusy)
{
    for (const SerialDeviceCalls& calls : {RefusingOpen<ERROR_SHARING_VIOLATION>(), RefusingOpen<ERROR_ACCESS_DENIED>()}) {
        Win32SerialPort port(calls);
        port.SetPort(LinePort);
        EXPECT_EQ(ErrorOf([&] { port.Open(); }), "Порт занят другой программой");
        EXPECT_FALSE(port.Connected());
    }
}

// A line pulled while the port is open: lowering DTR or discarding fails at the close.
struct CloseFailure {
    const char* name;
    SerialDeviceCalls calls;
    const char* message;
};

void PrintTo(const CloseFailure& c, std::ostream* out) { *out << c.name; }

// A failure that is not a device's going away: the device is there and refuses.
SerialDeviceCalls FailingLower()
{
    SerialDeviceCalls calls = SystemSerialDeviceCalls();
    calls.escapeCommFunction = [](void*, unsigned long) -> int {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    };
    return calls;
}

SerialDeviceCalls FailingPurge()
{
    SerialDeviceCalls calls = SystemSerialDeviceCalls();
    calls.purgeComm = [](void*, unsigned long) -> int {
        SetLastError(ERROR_IO_DEVICE);
        return 0;
    };
    return calls;
}

class SerialLineCloseFailure : public ::testing::TestWithParam<CloseFailure> {
protected:
    Peer peer;
};

TEST_P(SerialLineCloseFailure, ReleasesThePortSoThatEveryLaterBatchOpensIt)
{
    if (!peer.Opened())
        GTEST_SKIP() << "no line between COM41 and COM42 (tests/windows/serial_line.sh sets it up)";
    Win32SerialPort port(GetParam().calls);
    for (int batch = 1; batch <= 4; ++batch) {
        port.SetPort(LinePort);
        ASSERT_TRUE(port.Open()) << "batch " << batch;
        EXPECT_EQ(ErrorOf([&] { port.Close(); }), GetParam().message) << "batch " << batch;
        EXPECT_FALSE(port.Connected()) << "batch " << batch;
        EXPECT_EQ(ErrorOf([&] { port.SetPort(LinePort); }), testing::NoError) << "batch " << batch;
    }
    // Nothing of the port is left: the line opens exclusively again.
    HANDLE line = CreateFileW(LineDevice, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(line, INVALID_HANDLE_VALUE);
    CloseHandle(line);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, SerialLineCloseFailure,
    ::testing::Values(CloseFailure{"LoweringTheLines", FailingLower(), "Ошибка функции EscapeCommFunction"},
                      CloseFailure{"DiscardingPendingIo", FailingPurge(), "Ошибка функции PurgeComm"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A line pulled out while the probe listens: from the wait's 150th pass on, a device call fails as the
// device calls of a device that has gone fail, with its code.
struct GoneDevice {
    const char* name;
    DWORD error;
    bool lowering; // the lines' lowering fails; else discarding pending input and output
};

void PrintTo(const GoneDevice& gone, std::ostream* out) { *out << gone.name; }

GoneDevice pulledOut{};
bool pulled = false;

SerialDeviceCalls FailingOncePulled()
{
    SerialDeviceCalls calls = SystemSerialDeviceCalls();
    calls.escapeCommFunction = [](void* file, unsigned long function) -> int {
        if (!pulled || !pulledOut.lowering)
            return EscapeCommFunction(file, function);
        SetLastError(pulledOut.error);
        return 0;
    };
    calls.purgeComm = [](void* file, unsigned long flags) -> int {
        if (!pulled || pulledOut.lowering)
            return PurgeComm(file, flags);
        SetLastError(pulledOut.error);
        return 0;
    };
    return calls;
}

// The probe's wait, counted: every 1 ms sleep moves the tick counter on by 10 ms, so that the whole
// wait takes its 301 passes, and the line is pulled out at the 150th. The messages are the thread's own.
class PullingWait : public WaitServices {
public:
    void Sleep1ms() override
    {
        if (++sleeps == 150)
            pulled = true;
        ticks += 10;
    }
    void ProcessMessages() override { messages.ProcessMessages(); }
    std::uint32_t TickCount() override { return ticks; }

    int sleeps = 0;

private:
    std::uint32_t ticks = 0;
    Win32WaitServices messages;
};

class LinePulledDuringTheProbe : public ::testing::TestWithParam<GoneDevice> {
protected:
    void SetUp() override
    {
        if (!peer.Opened())
            GTEST_SKIP() << "no line between COM41 and COM42 (tests/windows/serial_line.sh sets it up)";
        pulledOut = GetParam();
        pulled = false;
    }
    void TearDown() override { pulled = false; }

    Peer peer;
};

// Nothing came before the line went: the device was not found, as the probe says of a silent one; the
// close is no error, and the port is free for the next batch.
TEST_P(LinePulledDuringTheProbe, IsADeviceNotFoundAndThePortIsReleased)
{
    Win32SerialPort port(FailingOncePulled());
    ProgramState state;
    RecordingWindow window;
    PullingWait wait;
    port.OnRxChar = [&](int count) { BComPort1RxChar(state, port, count); };
    bool found = true;
    EXPECT_EQ(ErrorOf([&] { found = ProbePort(state, window, port, wait); }), testing::NoError);
    EXPECT_TRUE(pulled) << "the wait ended after " << wait.sleeps << " passes";
    EXPECT_FALSE(found);
    EXPECT_TRUE(state.BatchStop);
    EXPECT_THAT(window.balloons,
                ElementsAre(Balloon{"monitor", "Касса не найдена на COM41", BalloonIcon::Error, 10}));
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(ErrorOf([&] { port.SetPort(LinePort); }), testing::NoError);
    HANDLE line = CreateFileW(LineDevice, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(line, INVALID_HANDLE_VALUE);
    CloseHandle(line);
}

// What Windows answers for a device pulled out, and Wine for a line whose far end ended.
INSTANTIATE_TEST_SUITE_P(
    Codes, LinePulledDuringTheProbe,
    ::testing::Values(GoneDevice{"NotReadyLowering", ERROR_NOT_READY, true},
                      GoneDevice{"NotReadyDiscarding", ERROR_NOT_READY, false},
                      GoneDevice{"FileNotFound", ERROR_FILE_NOT_FOUND, true},
                      GoneDevice{"AccessDenied", ERROR_ACCESS_DENIED, true},
                      GoneDevice{"BadCommand", ERROR_BAD_COMMAND, true},
                      GoneDevice{"BadCommandDiscarding", ERROR_BAD_COMMAND, false},
                      GoneDevice{"GeneralFailure", ERROR_GEN_FAILURE, true},
                      GoneDevice{"GeneralFailureDiscarding", ERROR_GEN_FAILURE, false},
                      GoneDevice{"DeviceDoesNotExist", ERROR_DEV_NOT_EXIST, true},
                      GoneDevice{"OperationAborted", ERROR_OPERATION_ABORTED, false},
                      GoneDevice{"DeviceNotConnected", ERROR_DEVICE_NOT_CONNECTED, true},
                      GoneDevice{"DeviceRemoved", ERROR_DEVICE_REMOVED, true},
                      GoneDevice{"DeviceRemovedDiscarding", ERROR_DEVICE_REMOVED, false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct OpenFailure {
    const char* name;
    const char* port;
    const char* message;
};

class SerialPortOpenFailures : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(SerialPortOpenFailures, CarryTheComponentsMessage)
{
    Win32SerialPort port;
    port.SetPort(GetParam().port);
    EXPECT_EQ(ErrorOf([&] { port.Open(); }), GetParam().message);
    EXPECT_FALSE(port.Connected());
}

INSTANTIATE_TEST_SUITE_P(
    Names, SerialPortOpenFailures,
    ::testing::Values(OpenFailure{"NoSuchDevice", "COM199", "Попытка открыть несуществующий COM-порт: COM199"},
                      OpenFailure{"EmptyName", "", "Ошибка функции SetupComm"},
                      OpenFailure{"NotASerialDevice", "NUL", "Ошибка функции SetupComm"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
} // namespace talven
