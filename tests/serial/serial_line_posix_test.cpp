// The serial line claimed by the device's own means, on real pseudo-terminals and real processes.
#include "printer/serial_line_posix.h"
#include "tests/support/error_of.h"
#include "tests/support/pty_line.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace talven {
namespace {

using testing::ErrorOf;
using testing::PtyLine;

// Runs the work in a child process, optionally as the unprivileged user "nobody", and gives back
// the text it reported.
std::string InChild(const std::function<std::string()>& work, bool asNobody)
{
    int report[2];
    if (::pipe(report) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        std::string text = "could not become nobody";
        if (!asNobody || (::setgid(65534) == 0 && ::setuid(65534) == 0))
            text = work();
        [[maybe_unused]] const ssize_t written = ::write(report[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string text;
    char chunk[256];
    for (ssize_t got; (got = ::read(report[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(got));
    ::close(report[0]);
    ::waitpid(child, nullptr, 0);
    return text;
}

// What another process meets that opens the line and claims it as TALVEN does: "free", "claimed"
// (its flock refused), "busy" (the line marked exclusive), or the failure. Run as the superuser, the
// process becomes the unprivileged "nobody" first, for the superuser passes an exclusive mark; run as
// a shop's user, it is that user's other process.
std::string ClaimAsAnotherProcess(const std::string& path)
{
    return InChild(
        [&] {
            const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            if (fd < 0)
                return std::string(errno == EBUSY ? "busy" : std::strerror(errno));
            const bool claimed = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
            ::close(fd);
            return std::string(claimed ? "claimed" : "free");
        },
        ::geteuid() == 0);
}

// A pseudo-terminal whose far end any user may open, as a line of the dialout group is to its users.
struct SharedPtyLine : PtyLine {
    SharedPtyLine() { ::chmod(Path().c_str(), 0666); }
};

TEST(PosixSerialLineTest, SecondOpenOfAClaimedLineIsRefusedNamingTheHolder)
{
    const PtyLine line;
    PosixSerialLine first;
    first.Open(line.Path());
    PosixSerialLine second;
    EXPECT_THAT(ErrorOf([&] { second.Open(line.Path()); }),
                ::testing::StartsWith("Порт занят другой программой: serial_tests (процесс " +
                                    std::to_string(::getpid()) + ")"));
    first.Close();
    EXPECT_EQ(ErrorOf([&] { second.Open(line.Path()); }), "(no error)");
}

TEST(PosixSerialLineTest, ClaimedLineIsRefusedToEveryOtherClaim)
{
    const SharedPtyLine line;
    EXPECT_EQ(ClaimAsAnotherProcess(line.Path()), "free");
    PosixSerialLine port;
    port.Open(line.Path());
    EXPECT_EQ(ClaimAsAnotherProcess(line.Path()), "claimed");
    port.Close();
    EXPECT_EQ(ClaimAsAnotherProcess(line.Path()), "free");
}

// A process of the given name (as the system shows it) holding the line open until it is killed:
// claiming it as TALVEN does, or only keeping it open as a virtual line or a serial monitor does.
class LineHolder {
public:
    LineHolder(const std::string& path, const char* name, bool claim)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_NAME, name);
            char mark = 'n';
            PosixSerialLine claimed;
            if (claim) {
                mark = ErrorOf([&] { claimed.Open(path); }) == "(no error)" ? 'y' : 'n';
            } else {
                mark = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK) >= 0 ? 'y' : 'n';
            }
            [[maybe_unused]] const ssize_t written = ::write(ready[1], &mark, 1);
            ::pause();
            ::_exit(0);
        }
        char mark = 'n';
        held_ = ::read(ready[0], &mark, 1) == 1 && mark == 'y';
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~LineHolder() { Kill(); }
    LineHolder(const LineHolder&) = delete;
    LineHolder& operator=(const LineHolder&) = delete;

    bool Held() const { return held_; }
    pid_t Pid() const { return pid_; }
    // Killed outright, as SIGKILL ends a TALVEN in the middle of a probe: nothing of its own runs.
    void Kill()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

// The port is reported busy naming the one that claims it, not another process that keeps the line
// open (the virtual line itself, a serial monitor).
TEST(PosixSerialLineTest, HeldPortNamesTheProcessThatClaimsItNotThoseThatKeepItOpen)
{
    const SharedPtyLine line;
    LineHolder monitor(line.Path(), "line-monitor", false);
    LineHolder claimer(line.Path(), "claiming-talven", true);
    ASSERT_TRUE(monitor.Held());
    ASSERT_TRUE(claimer.Held());
    PosixSerialLine port;
    EXPECT_EQ(ErrorOf([&] { port.Open(line.Path()); }),
              "Порт занят другой программой: claiming-talven (процесс " + std::to_string(claimer.Pid()) + ")");
}

// A TALVEN killed in the middle of a probe leaves nothing behind, whatever else keeps the line open:
// the next TALVEN of the same user, or of another, opens it.
TEST(PosixSerialLineTest, KilledClaimerLeavesTheLineFreeWhileAnotherKeepsItOpen)
{
    const SharedPtyLine line;
    LineHolder monitor(line.Path(), "line-monitor", false);
    LineHolder claimer(line.Path(), "claiming-talven", true);
    ASSERT_TRUE(monitor.Held());
    ASSERT_TRUE(claimer.Held());
    claimer.Kill();
    EXPECT_EQ(ClaimAsAnotherProcess(line.Path()), "free");
    PosixSerialLine port;
    EXPECT_EQ(ErrorOf([&] { port.Open(line.Path()); }), "(no error)");
    port.Close();
    EXPECT_EQ(ClaimAsAnotherProcess(line.Path()), "free");
}

// A line another program marked exclusive (TIOCEXCL) names every process the system shows with it
// open: which of them set the mark cannot be told.
TEST(PosixSerialLineTest, LineMarkedExclusiveByAnotherProgramNamesThoseThatHaveItOpen)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser passes an exclusive mark";
    const PtyLine line;
    const int marker = ::open(line.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(marker, 0);
    ASSERT_EQ(::ioctl(marker, TIOCEXCL), 0);
    PosixSerialLine port;
    EXPECT_THAT(ErrorOf([&] { port.Open(line.Path()); }),
                ::testing::StartsWith("Порт занят другой программой: serial_tests (процесс " +
                                      std::to_string(::getpid()) + ")"));
    ::ioctl(marker, TIOCNXCL);
    ::close(marker);
}

// Every way of letting the line go gives up the claim, on a pseudo-terminal whose other end stays open
// (a virtual line, a serial monitor).
struct LetGo {
    const char* name;
    void (*letGo)(std::unique_ptr<PosixSerialLine>&);
};

void PrintTo(const LetGo& c, std::ostream* out) { *out << c.name; }

class PosixSerialLineLetGo : public ::testing::TestWithParam<LetGo> {};

TEST_P(PosixSerialLineLetGo, LeavesTheLineOpenToOthers)
{
    const SharedPtyLine line;
    for (int batch = 1; batch <= 4; ++batch) {
        auto port = std::make_unique<PosixSerialLine>();
        port->Open(line.Path());
        GetParam().letGo(port);
        EXPECT_EQ(ClaimAsAnotherProcess(line.Path()), "free") << "after batch " << batch;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PosixSerialLineLetGo,
    ::testing::Values(LetGo{"Close", [](std::unique_ptr<PosixSerialLine>& p) { p->Close(); }},
                      LetGo{"Release", [](std::unique_ptr<PosixSerialLine>& p) { p->Release(); }},
                      LetGo{"Destruction", [](std::unique_ptr<PosixSerialLine>& p) { p.reset(); }}),
    [](const ::testing::TestParamInfo<LetGo>& c) { return std::string(c.param.name); });

TEST(PosixSerialLineTest, FailedOpenLeavesTheLineOpenToOthers)
{
    const SharedPtyLine line;
    PosixSerialLine holder;
    holder.Open(line.Path());
    PosixSerialLine refused;
    EXPECT_THAT(ErrorOf([&] { refused.Open(line.Path()); }), ::testing::StartsWith("Порт занят другой программой"));
    holder.Close();
    EXPECT_EQ(ClaimAsAnotherProcess(line.Path()), "free");
}

TEST(PosixSerialLineTest, LockFilesOfOthersDoNotBlockTheLine)
{
    const PtyLine line;
    const std::string base = line.Path().substr(line.Path().find_last_of('/') + 1);
    const std::string lockFile = "/var/lock/LCK.." + base;
    std::ofstream(lockFile) << "     99999\n";
    if (!std::ifstream(lockFile))
        GTEST_SKIP() << "/var/lock cannot be written here";
    PosixSerialLine port;
    EXPECT_EQ(ErrorOf([&] { port.Open(line.Path()); }), "(no error)");
    ::unlink(lockFile.c_str());
}

TEST(PosixSerialLineTest, PortTheUserMayNotOpenSaysWhatIsMissing)
{
    // The superuser's child becomes "nobody", for whom the superuser's line is closed; a shop's user
    // closes the line to itself.
    const PtyLine line;
    ASSERT_EQ(::chmod(line.Path().c_str(), ::geteuid() == 0 ? 0600 : 0000), 0);
    const std::string message = InChild(
        [&] {
            PosixSerialLine port;
            return ErrorOf([&] { port.Open(line.Path()); });
        },
        ::geteuid() == 0);
    if (message == "could not become nobody")
        GTEST_SKIP() << message;
    EXPECT_EQ(message, "Нет доступа к порту " + line.Path() +
                           ": нужны права на чтение и запись устройства (обычно их даёт членство в группе dialout)");
}

TEST(PosixSerialLineTest, MissingDeviceAndAFileThatIsNoTerminal)
{
    PosixSerialLine port;
    EXPECT_EQ(ErrorOf([&] { port.Open("/dev/no-such-line"); }), "Попытка открыть несуществующий COM-порт: /dev/no-such-line");
    const testing::TempFolder folder("talven-serial");
    const std::string file = folder.Path() + "/plain";
    std::ofstream(file) << "not a line";
    EXPECT_EQ(ErrorOf([&] { port.Open(file); }), "Ошибка функции SetCommState");
    EXPECT_FALSE(port.IsOpen());
}

TEST(PosixSerialLineTest, OpenStartsEmptyThenCountsAndReadsWhatArrives)
{
    PtyLine line;
    ASSERT_TRUE(line.Send("old"));
    PosixSerialLine port;
    port.Open(line.Path());
    EXPECT_EQ(port.BytesWaiting(), 0);
    ASSERT_TRUE(line.Send("ACK"));
    pollfd ready{port.Descriptor(), POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 5000), 1);
    EXPECT_EQ(port.BytesWaiting(), 3);
    char buffer[8] = {};
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "ACK");
    line.HangUp();
    EXPECT_TRUE(port.HungUp());
    port.Close();
    EXPECT_FALSE(port.IsOpen());
}

TEST(PosixSerialLineTest, NamesWithoutAFolderLieInDev)
{
    EXPECT_EQ(PosixSerialLine::DeviceFile("ttyS0"), "/dev/ttyS0");
    EXPECT_EQ(PosixSerialLine::DeviceFile("/home/u/.local/share/talven/ports/vline0"),
              "/home/u/.local/share/talven/ports/vline0");
}

} // namespace
} // namespace talven
