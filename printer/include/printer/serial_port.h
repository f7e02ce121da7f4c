#pragma once

#include <functional>
#include <string>

namespace talven {

// The serial-port component (BComPort1). Failures throw talven::Error with the component's messages.
class SerialPort {
public:
    virtual ~SerialPort() = default;
    // Fails with "Нельзя менять свойство, пока порт открыт" whenever the port is open.
    virtual void SetPort(const std::string& name) = 0;
    virtual std::string Port() const = 0;
    // Already open: true, nothing done. Otherwise opens or throws; never returns false.
    virtual bool Open() = 0;
    // Lowers DTR then RTS, discards pending I/O, releases the device. A failure throws and leaves
    // the component counting the port as open.
    virtual bool Close() = 0;
    virtual bool Connected() const = 0;
    // Reads up to count bytes without waiting; text holds exactly the bytes read.
    virtual int Read(std::string& text, int count) = 0;

    // Raised on the main thread with the number of bytes waiting (never 0).
    std::function<void(int count)> OnRxChar;
};

} // namespace talven
