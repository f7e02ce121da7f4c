#pragma once

#include <pty.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace talven::testing {

// A real pseudo-terminal pair in raw mode: the code under test opens the far end by its path, the
// test plays the device on the near end. Both ends are closed at destruction.
class PtyLine {
public:
    PtyLine()
    {
        char name[256] = {};
        if (::openpty(&near_, &far_, name, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        termios raw{};
        ::tcgetattr(far_, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(far_, TCSANOW, &raw);
        path_ = name;
    }
    ~PtyLine()
    {
        HangUp();
        ::close(far_);
    }
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    const std::string& Path() const { return path_; }

    // False when the line took fewer bytes (or has been hung up).
    [[nodiscard]] bool Send(const std::string& bytes) const
    {
        return near_ >= 0 && ::write(near_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    // Waits until what was sent can be read at the far end, or the time has passed.
    [[nodiscard]] bool ArrivedAtFarEnd(int milliseconds = 5000) const
    {
        pollfd ready{far_, POLLIN, 0};
        return ::poll(&ready, 1, milliseconds) == 1 && (ready.revents & POLLIN) != 0;
    }

    // Drops what the far end has written so far, without waiting for more.
    void Discard() const
    {
        char chunk[256];
        pollfd ready{near_, POLLIN, 0};
        while (near_ >= 0 && ::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) && ::read(near_, chunk, sizeof chunk) > 0) {
        }
    }

    // The device goes away: the far end sees the line hang up.
    void HangUp()
    {
        if (near_ >= 0)
            ::close(near_);
        near_ = -1;
    }

private:
    int near_ = -1;
    int far_ = -1;
    std::string path_;
};

} // namespace talven::testing
