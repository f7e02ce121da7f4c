/*
 * Runs the talven-vline program as a child process and checks the pseudo-terminal it offers: the
 * symbolic link under the profile's ports folder, the bytes it sends, its exit codes and its end
 * on stop signals. A test starts a Vline, takes the link's path from the first line of output,
 * then opens the terminal through it or awaits the exit. FirstLine has to come before any use of
 * the link, because the printed line is the tests' sign that the link is in place.
 */
#include "tests/emulator/printer_harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace talven::emulator::testing {
namespace {

constexpr int DeadlineMs = 10'000;

// talven-vline started as a process, its standard output read through a pipe.
class Vline {
public:
    explicit Vline(std::vector<std::string> args)
    {
        int out[2];
        // O_CLOEXEC closes both pipe ends at execv; the copy dup2 makes on standard output lacks
        // the flag and survives.
        if (pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            std::vector<char*> argv{const_cast<char*>(VLINE_PROGRAM)};
            for (std::string& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(VLINE_PROGRAM, argv.data());
            _exit(127);
        }
        // While the parent held a write end, read could not report end of file when the program
        // ends, and FirstLine would wait out its deadline.
        close(out[1]);
        output_ = out[0];
        pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0)); // to await the exit with a deadline
    }
    ~Vline()
    {
        // Once Wait has reaped the process its number may be reused, so it must not be signalled
        // again.
        if (!exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(output_);
        close(pidfd_);
    }

    // The first line the program prints, or empty when it ends first.
    std::string FirstLine()
    {
        std::string line;
        char c = 0;
        pollfd ready{output_, POLLIN, 0};
        // The deadline applies to each byte, not to the line; on timeout or end of file the text
        // gathered so far is returned.
        while (poll(&ready, 1, DeadlineMs) == 1 && read(output_, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    // The exit status, once the program has ended (within the deadline).
    int Wait()
    {
        pollfd ended{pidfd_, POLLIN, 0};
        // On timeout exited_ stays false, so the destructor still kills and reaps the process.
        if (poll(&ended, 1, DeadlineMs) != 1)
            return -1;
        int status = 0;
        waitpid(pid_, &status, 0);
        exited_ = true;
        // A death by signal stays distinct from a clean exit: an unhandled SIGTERM (15) gives 143,
        // not 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    void Signal(int number) { kill(pid_, number); }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    int pidfd_ = -1;
    bool exited_ = false;
};

// Opens the line as TALVEN does: no controlling terminal, and what was queued before is discarded.
int OpenLine(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        tcflush(fd, TCIFLUSH);
    return fd;
}

// Waits up to `ms` for a byte on the line.
std::optional<unsigned char> Receive(int fd, int ms)
{
    pollfd ready{fd, POLLIN, 0};
    unsigned char byte = 0;
    if (poll(&ready, 1, ms) == 1 && read(fd, &byte, 1) == 1)
        return byte;
    return std::nullopt;
}

class VlineTest : public ::testing::Test {
protected:
    std::filesystem::path Ports() const { return profile.Root() / "data/talven/ports"; }
    Profile profile;
};

TEST_F(VlineTest, RegistersThePseudoTerminalAndKeepsSendingAcrossReopens)
{
    std::filesystem::create_directories(Ports());
    std::filesystem::create_symlink("/dev/pts/no-such-line", Ports() / "vline0"); // left by a killed line

    Vline line({"--interval-ms", "10"});
    const std::string path = line.FirstLine();
    ASSERT_EQ(path, (Ports() / "vline0").string());
    EXPECT_EQ(std::filesystem::read_symlink(path).string().rfind("/dev/pts/", 0), 0u);

    // OpenLine discards queued input, so the byte received was sent after this opening, even
    // though the previous round closed the terminal.
    for (int opening = 0; opening < 3; ++opening) {
        SCOPED_TRACE(opening);
        const int fd = OpenLine(path);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(Receive(fd, DeadlineMs), 0x05);
        close(fd);
    }
}

TEST_F(VlineTest, ASilentLineSendsNothing)
{
    Vline line({"--silent", "--interval-ms", "5", "--name", "mute"});
    const std::string path = line.FirstLine();
    ASSERT_EQ(path, (Ports() / "mute").string());
    const int fd = OpenLine(path);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Receive(fd, 300), std::nullopt); // sixty intervals of a sending line
    close(fd);
}

TEST_F(VlineTest, StopSignalsRemoveTheRegistration)
{
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        Vline line({});
        const std::string path = line.FirstLine();
        ASSERT_TRUE(std::filesystem::is_symlink(path));
        line.Signal(number);
        EXPECT_EQ(line.Wait(), 0);
        EXPECT_FALSE(std::filesystem::is_symlink(path));
    }
}

TEST_F(VlineTest, ANameInUseIsRefusedAndLeftAlone)
{
    Vline first({});
    const std::string path = first.FirstLine();
    const std::filesystem::path target = std::filesystem::read_symlink(path);

    Vline second({});
    EXPECT_EQ(second.FirstLine(), "");
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_EQ(std::filesystem::read_symlink(path), target);

    Vline wrong({"--name", "a/b"});
    EXPECT_EQ(wrong.Wait(), 2);
}

} // namespace
} // namespace talven::emulator::testing
