#pragma once

#include "printer/serial_line_posix.h"
#include "printer/serial_port.h"

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace talven {

// BComPort1 on Linux: a serial line opened through the terminal interface (PosixSerialLine), whose
// arrivals Qt's event loop reports. Arrived bytes are taken off the line at once and kept until read,
// so that each arrival is reported once, with the count waiting. A name without "/" is a device in /dev; a path (a virtual line's
// link) is used as given.
class QtEventSerialPort : public QObject, public SerialPort {
    Q_OBJECT

public:
    explicit QtEventSerialPort(QObject* parent = nullptr);
    ~QtEventSerialPort() override;

    void SetPort(const std::string& name) override;
    std::string Port() const override;
    bool Open() override;
    bool Close() override;
    bool Connected() const override;
    int Read(std::string& text, int count) override;

private:
    void OnReadyRead();
    bool TakeArrived();
    void DeliverReceived();
    void Release();

    PosixSerialLine line_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::string received_;   // taken off the line, not yet read: the bytes waiting
    std::string name_ = "COM2";
    bool receiving_ = false; // event delivery runs for the current open period
    bool pending_ = false;   // a receive event waits for delivery
};

} // namespace talven
