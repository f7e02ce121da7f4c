#pragma once

#include "printer/serial_port.h"

#include <QObject>
#include <QSerialPort>

namespace talven {

// BComPort1 on Linux: a serial line through QSerialPort, opened at 9600 8N1 without flow control,
// exclusively. A name without "/" is a device in /dev; a path (a virtual line's link) is used as given.
class QtSerialPort : public QObject, public SerialPort {
    Q_OBJECT

public:
    explicit QtSerialPort(QObject* parent = nullptr);

    void SetPort(const std::string& name) override;
    std::string Port() const override;
    bool Open() override;
    bool Close() override;
    bool Connected() const override;
    int Read(std::string& text, int count) override;

private:
    void OnReadyRead();
    void OnError(QSerialPort::SerialPortError error);
    void DeliverReceived();
    [[noreturn]] void FailOpen(const char* message);
    bool HungUp() const;
    void Release();

    QSerialPort serial_;
    std::string name_ = "COM2";
    bool open_ = false;
    bool modemLines_ = false;   // false for a pseudo-terminal: it has no DTR or RTS
    bool receiving_ = false;    // event delivery runs for the current open period
    bool pending_ = false;      // a receive event waits for delivery
};

} // namespace talven
