#pragma once

#include <string>

namespace talven {

// A serial line opened through the terminal interface, claimed by an flock on the open descriptor,
// which the kernel drops with the process that holds it: never by lock files under /var/lock that any
// user could write (and a killed program would leave), nor by the line's exclusive mark (TIOCEXCL),
// which outlives a killed holder while another process keeps the line open. Raw 9600 8N1 without
// flow control, an empty input queue from the open on, DTR and RTS raised where the line has them.
// Failures throw the serial component's messages; a port claimed by another program names the
// process that claims it, one marked exclusive the processes the system shows this user with it open.
class PosixSerialLine {
public:
    PosixSerialLine() = default;
    ~PosixSerialLine();
    PosixSerialLine(const PosixSerialLine&) = delete;
    PosixSerialLine& operator=(const PosixSerialLine&) = delete;

    // The device file for a port name: a name without "/" lies in /dev; a path is taken as given.
    static std::string DeviceFile(const std::string& name);

    void Open(const std::string& device);
    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }
    // Lowers DTR then RTS, discards pending I/O and releases the device, which is released even
    // when lowering or discarding fails (that failure is thrown afterwards). A line whose other end
    // has gone is only released.
    void Close();
    // Gives up the claim and lets the device go without touching the line.
    void Release();

    int BytesWaiting() const;
    // Up to count bytes without waiting; -1 when the line failed.
    int Read(char* buffer, int count);
    bool HungUp() const;

private:
    [[noreturn]] void FailOpen(const char* message);
    void Configure();

    int fd_ = -1;
    bool locked_ = false;
    bool modemLines_ = false; // false for a pseudo-terminal: it has no DTR or RTS
};

} // namespace talven
