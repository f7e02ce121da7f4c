/*
 * Creates a pseudo-terminal pair set up as a raw serial line and keeps both ends open until
 * destruction. Other programs can open the slave side by its path, while Send and Drain work on
 * the master side. The master is non-blocking, so neither of them waits for a peer.
 */
#include "emulator/vline/pseudo_terminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace talven::vline {
namespace {

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

PseudoTerminal::PseudoTerminal()
{
    // O_NOCTTY keeps the terminal from becoming this process's controlling terminal, and O_CLOEXEC
    // keeps it out of programs started later.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0)
        Fail("posix_openpt");
    try {
        // The slave side cannot be opened until it has been unlocked, so this comes before the
        // open below.
        if (grantpt(master_) != 0 || unlockpt(master_) != 0)
            Fail("grantpt/unlockpt");
        char name[128];
        if (ptsname_r(master_, name, sizeof name) != 0)
            Fail("ptsname_r");
        slavePath_ = name;
        // The flags are read first so that adding O_NONBLOCK keeps the others. Without it Send
        // could stall on a full queue and Drain would wait for more input instead of ending.
        const int flags = fcntl(master_, F_GETFL);
        if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0)
            Fail("fcntl");
        // Holding a slave descriptor of its own keeps the pair from hanging up whenever the
        // outside program closes its end.
        slave_ = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (slave_ < 0)
            Fail(slavePath_);
        termios settings{};
        if (tcgetattr(slave_, &settings) != 0)
            Fail("tcgetattr");
        // Raw mode turns off echo, line buffering and character translation. Otherwise bytes sent
        // would be altered on the way or echoed back to the master.
        cfmakeraw(&settings);
        cfsetispeed(&settings, B9600);
        cfsetospeed(&settings, B9600);
        if (tcsetattr(slave_, TCSANOW, &settings) != 0)
            Fail("tcsetattr");
    } catch (...) {
        // The destructor does not run after a throw here, and the failure may have come before the
        // slave was opened.
        if (slave_ >= 0)
            close(slave_);
        close(master_);
        throw;
    }
}

PseudoTerminal::~PseudoTerminal()
{
    close(slave_);
    close(master_);
}

void PseudoTerminal::Send(unsigned char byte)
{
    for (;;) {
        const ssize_t written = write(master_, &byte, 1);
        // EAGAIN: the queue is full. EIO: no reader side at the moment. Either way the byte is lost,
        // as it would be on a wire nobody listens to.
        if (written >= 0 || errno != EINTR)
            return;
    }
}

void PseudoTerminal::Drain()
{
    unsigned char buffer[256];
    for (;;) {
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0)
            continue;
        // An interrupted read is repeated. An empty queue, end of file or another error ends the
        // drain.
        if (n < 0 && errno == EINTR)
            continue;
        return;
    }
}

} // namespace talven::vline
