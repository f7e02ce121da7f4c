#pragma once

#include "printer/serial_port.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <thread>

namespace talven {

// The device calls whose failures the port must survive, apart so that a test can bring them about:
// Wine's lines never refuse a second open, and a line whose far end ended fails with one code only.
// Each is the Win32 call of the same name (HANDLE as void*, DWORD as unsigned long, BOOL as int).
struct SerialDeviceCalls {
    // CreateFileW without security attributes or template; the port asks for reading and writing, no
    // sharing (exclusive), an existing device, overlapped. INVALID_HANDLE_VALUE and the last error on failure.
    void* (*createFile)(const wchar_t* device, unsigned long access, unsigned long share, unsigned long disposition,
                        unsigned long flags);
    int (*escapeCommFunction)(void* file, unsigned long function);
    int (*purgeComm)(void* file, unsigned long flags);
};

// The operating system's own calls.
SerialDeviceCalls SystemSerialDeviceCalls();

// BComPort1 on Windows: "\\.\" followed by the port name, opened exclusively and overlapped, 9600
// 8N1, DTR and RTS on, no flow control. While the port is open a helper thread watches the input
// queue and hands each arrival to the main thread through a hidden message window, then waits until
// the main thread has handled it. Any message loop of the main thread (GetMessage or PeekMessage
// with DispatchMessage) delivers it; the events of an open period end with its close. Made, used and
// destroyed on the main thread, whose messages carry its events.
class Win32SerialPort : public SerialPort {
public:
    explicit Win32SerialPort(const SerialDeviceCalls& calls = SystemSerialDeviceCalls());
    ~Win32SerialPort() override;
    Win32SerialPort(const Win32SerialPort&) = delete;
    Win32SerialPort& operator=(const Win32SerialPort&) = delete;

    void SetPort(const std::string& name) override;
    std::string Port() const override;
    bool Open() override;
    bool Close() override;
    bool Connected() const override;
    int Read(std::string& text, int count) override;

    // The hidden window's side: runs the receive handler for an arrival the helper thread reported.
    void DeliverQueued();

private:
    void Deliver();
    [[noreturn]] void FailOpen(const char* message);
    void Configure();
    void Watch();
    void StopWatching();
    void Release();

    SerialDeviceCalls calls_;
    // Win32 handles, kept as opaque pointers so that includers do not see <windows.h>.
    void* window_ = nullptr;
    void* file_ = nullptr;
    void* stop_ = nullptr;     // set: the helper thread ends
    void* handled_ = nullptr;  // set by the main thread when a reported arrival has been handled
    std::thread watcher_;

    std::string name_ = "COM2";
    bool open_ = false;
    bool receiving_ = false;               // event delivery runs for the current open period
    std::atomic<bool> pending_ = false;    // an arrival waits for the main thread
    std::atomic<std::uint32_t> waiting_ = 0; // bytes in the input queue when it was reported
    std::exception_ptr handlerFailure_;    // what the receive handler raised inside the message loop
};

} // namespace talven
