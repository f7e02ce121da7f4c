#include "printer/serial_line_posix.h"

#include "base/error.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace talven {
namespace {

// Said of a port that this user may not open: another program holds nothing, the user lacks the
// right, and how to get it.
std::string NoAccessMessage(const std::string& device)
{
    return "Нет доступа к порту " + device +
           ": нужны права на чтение и запись устройства (обычно их даёт членство в группе dialout)";
}

// "talven-vline (процесс 4242)": a process by the name it runs under.
std::string ProcessText(const std::string& pid)
{
    std::string name;
    std::getline(std::ifstream("/proc/" + pid + "/comm"), name);
    return name.empty() ? "" : name + " (процесс " + pid + ")";
}

// The processes that have the device open, as far as the system tells this user (its own processes,
// or all for the superuser).
std::string ProcessesWithTheDeviceOpen(const struct stat& line)
{
    std::string holders;
    std::error_code error;
    for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = process.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        bool holds = false;
        std::error_code unreadable;
        for (const auto& descriptor : std::filesystem::directory_iterator(process.path() / "fd", unreadable)) {
            struct stat opened {};
            if (::stat(descriptor.path().c_str(), &opened) == 0 && S_ISCHR(opened.st_mode) &&
                opened.st_rdev == line.st_rdev) {
                holds = true;
                break;
            }
        }
        const std::string text = holds ? ProcessText(pid) : "";
        holders += text.empty() ? "" : (holders.empty() ? "" : ", ") + text;
    }
    return holders;
}

// The process whose flock claims the device, from the kernel's table of locks, which every user may
// read: "1: FLOCK  ADVISORY  WRITE 4242 00:19:7 0 EOF" (device numbers in hexadecimal, then the inode).
// Empty when no living process is found there.
std::string ClaimHolder(const struct stat& line)
{
    std::ifstream locks("/proc/locks");
    for (std::string entry; std::getline(locks, entry);) {
        std::istringstream fields(entry);
        std::string number, kind, mode, access, pid, where;
        fields >> number >> kind >> mode >> access >> pid >> where;
        unsigned int major = 0;
        unsigned int minor = 0;
        unsigned long inode = 0;
        if (kind != "FLOCK" || std::sscanf(where.c_str(), "%x:%x:%lu", &major, &minor, &inode) != 3)
            continue; // another kind of lock, or one waiting for this one ("->")
        if (major == ::major(line.st_dev) && minor == ::minor(line.st_dev) && inode == line.st_ino)
            return ProcessText(pid);
    }
    return "";
}

// A port another program holds, named by who holds it: the one that claims it when the system tells
// (an exclusive mark on the line says nothing of who set it: then every process that has it open).
[[noreturn]] void FailHeld(const std::string& device, bool claimed)
{
    struct stat line {};
    std::string holders;
    if (::stat(device.c_str(), &line) == 0 && S_ISCHR(line.st_mode)) {
        holders = claimed ? ClaimHolder(line) : "";
        holders = holders.empty() ? ProcessesWithTheDeviceOpen(line) : holders;
    }
    throw Error(holders.empty() ? "Порт занят другой программой" : "Порт занят другой программой: " + holders);
}

} // namespace

PosixSerialLine::~PosixSerialLine() { Release(); }

std::string PosixSerialLine::DeviceFile(const std::string& name)
{
    if (name.find('/') == std::string::npos)
        return "/dev/" + name;
    return name;
}

void PosixSerialLine::Open(const std::string& device)
{
    fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        switch (errno) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            throw Error("Попытка открыть несуществующий COM-порт: " + device);
        case EACCES:
        case EPERM:
            throw Error(NoAccessMessage(device));
        case EBUSY:
            FailHeld(device, false);
        default:
            throw Error("Ошибка функции SetupComm");
        }
    }
    // The claim is the lock alone, which lives and dies with this descriptor: nothing is left behind
    // when TALVEN is killed. The line's exclusive mark (TIOCEXCL) is not set, for it belongs to the line
    // and outlives a killed TALVEN for as long as another process (a virtual line, a serial monitor)
    // keeps the line open: every later open by an ordinary user would be refused.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        Release();
        if (held)
            FailHeld(device, true);
        throw Error("Ошибка функции SetupComm");
    }
    locked_ = true;
    Configure();
}

void PosixSerialLine::Configure()
{
    termios settings{};
    if (::tcgetattr(fd_, &settings) != 0)
        FailOpen("Ошибка функции SetCommState"); // a device that is no terminal
    ::cfmakeraw(&settings);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    ::cfsetispeed(&settings, B9600);
    ::cfsetospeed(&settings, B9600);
    if (::tcsetattr(fd_, TCSANOW, &settings) != 0)
        FailOpen("Ошибка функции SetCommState");

    // DTR first, then RTS. A pseudo-terminal has no modem-control lines and answers "inappropriate
    // ioctl": a virtual line is used as it is.
    const int dtr = TIOCM_DTR;
    const int rts = TIOCM_RTS;
    modemLines_ = ::ioctl(fd_, TIOCMBIS, &dtr) == 0;
    if (!modemLines_ && errno != ENOTTY && errno != EINVAL)
        FailOpen("Ошибка функции SetCommState");
    if (modemLines_ && ::ioctl(fd_, TIOCMBIS, &rts) != 0)
        FailOpen("Ошибка функции SetCommState");

    // A COM port opens with an empty input queue; a pseudo-terminal keeps what was written to it
    // before, which must not pass for an answer.
    if (::tcflush(fd_, TCIFLUSH) != 0)
        FailOpen("Ошибка функции PurgeComm");
}

void PosixSerialLine::FailOpen(const char* message)
{
    Release();
    throw Error(message);
}

void PosixSerialLine::Close()
{
    if (fd_ < 0)
        return;
    // Whatever fails, the device is let go: a port that stayed counted as open would refuse every
    // later probe until the program ends.
    const char* failure = nullptr;
    if (!HungUp()) {
        const int dtr = TIOCM_DTR;
        const int rts = TIOCM_RTS;
        if (modemLines_ && (::ioctl(fd_, TIOCMBIC, &dtr) != 0 || ::ioctl(fd_, TIOCMBIC, &rts) != 0))
            failure = "Ошибка функции EscapeCommFunction";
        else if (::tcflush(fd_, TCIOFLUSH) != 0)
            failure = "Ошибка функции PurgeComm";
    }
    Release();
    if (failure)
        throw Error(failure);
}

void PosixSerialLine::Release()
{
    if (fd_ < 0)
        return;
    // The claim goes before the descriptor, on every path; on a line that has vanished the call
    // fails harmlessly.
    if (locked_)
        ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
    locked_ = false;
    modemLines_ = false;
}

int PosixSerialLine::BytesWaiting() const
{
    int waiting = 0;
    if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &waiting) != 0)
        return 0;
    return waiting;
}

int PosixSerialLine::Read(char* buffer, int count)
{
    const ssize_t got = ::read(fd_, buffer, static_cast<std::size_t>(count));
    if (got >= 0)
        return static_cast<int>(got);
    return errno == EAGAIN || errno == EINTR ? 0 : -1;
}

bool PosixSerialLine::HungUp() const
{
    pollfd line{fd_, POLLIN, 0};
    return ::poll(&line, 1, 0) == 1 && (line.revents & POLLHUP) != 0;
}

} // namespace talven
