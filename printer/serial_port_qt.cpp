#include "printer/serial_port_qt.h"

#include "base/error.h"

#include <QScopeGuard>

#include <poll.h>

#include <algorithm>
#include <climits>

namespace talven {
namespace {

QString DeviceLocation(const std::string& name)
{
    const QString text = QString::fromStdString(name);
    if (!text.contains(QLatin1Char('/')))
        return QStringLiteral("/dev/") + text;
    if (text.startsWith(QLatin1Char('/')))
        return text;
    // QSerialPort would put a relative path under /dev; it is meant from the working folder.
    return QStringLiteral("./") + text;
}

} // namespace

QtSerialPort::QtSerialPort(QObject* parent) : QObject(parent)
{
    serial_.setBaudRate(QSerialPort::Baud9600);
    serial_.setDataBits(QSerialPort::Data8);
    serial_.setParity(QSerialPort::NoParity);
    serial_.setStopBits(QSerialPort::OneStop);
    serial_.setFlowControl(QSerialPort::NoFlowControl);
    connect(&serial_, &QSerialPort::readyRead, this, &QtSerialPort::OnReadyRead);
    connect(&serial_, &QSerialPort::errorOccurred, this, &QtSerialPort::OnError);
}

void QtSerialPort::SetPort(const std::string& name)
{
    if (open_)
        throw Error("Нельзя менять свойство, пока порт открыт");
    name_ = name;
}

std::string QtSerialPort::Port() const { return name_; }

bool QtSerialPort::Connected() const { return open_; }

bool QtSerialPort::Open()
{
    if (open_)
        return true;
    if (name_.empty())
        throw Error("Ошибка функции SetupComm");
    serial_.setPortName(DeviceLocation(name_));
    // QSerialPort takes a lock file and TIOCEXCL for exclusive use, then puts the line into raw
    // 9600 8N1. A device that opens but takes no terminal settings (not a tty) fails there.
    if (!serial_.open(QIODevice::ReadWrite)) {
        switch (serial_.error()) {
        case QSerialPort::DeviceNotFoundError:
            throw Error("Попытка открыть несуществующий COM-порт");
        case QSerialPort::PermissionError:
            throw Error("Порт занят другой программой");
        case QSerialPort::UnsupportedOperationError:
            throw Error("Ошибка функции SetCommState");
        default:
            throw Error("Ошибка функции SetupComm");
        }
    }
    serial_.clearError();

    // DTR first, then RTS. A pseudo-terminal has no modem-control lines and answers "inappropriate
    // ioctl": a virtual line is used as it is.
    modemLines_ = serial_.setDataTerminalReady(true);
    if (!modemLines_ && serial_.error() != QSerialPort::UnsupportedOperationError)
        FailOpen("Ошибка функции SetCommState");
    if (modemLines_ && !serial_.setRequestToSend(true))
        FailOpen("Ошибка функции SetCommState");
    serial_.clearError();

    // A COM port opens with an empty input queue; a pseudo-terminal keeps what was written to it
    // before, which must not pass for an answer.
    if (!serial_.clear(QSerialPort::Input))
        FailOpen("Ошибка функции PurgeComm");

    open_ = true;
    receiving_ = true;
    pending_ = false;
    return true;
}

void QtSerialPort::FailOpen(const char* message)
{
    serial_.close();
    throw Error(message);
}

bool QtSerialPort::Close()
{
    if (!open_)
        return true;
    {
        // Bytes that reached the line in this open period still count, whether their receive event
        // was reported already or no message pass came after them. The handler's own failure is not
        // the port's: the device is released all the same.
        auto release = qScopeGuard([this] { Release(); });
        if (receiving_ && !pending_)
            serial_.waitForReadyRead(0);
        DeliverReceived();
        release.dismiss();
    }
    // A line whose other end has gone (a virtual line's owner ended, an adapter unplugged) has no
    // lines to lower and nothing to flush; it is only released.
    if (!HungUp()) {
        if (modemLines_ && !(serial_.setDataTerminalReady(false) && serial_.setRequestToSend(false)))
            throw Error("Ошибка функции EscapeCommFunction");
        if (!serial_.clear(QSerialPort::AllDirections))
            throw Error("Ошибка функции PurgeComm");
    }
    Release();
    return true;
}

bool QtSerialPort::HungUp() const
{
    pollfd line{static_cast<int>(serial_.handle()), POLLIN, 0};
    return ::poll(&line, 1, 0) == 1 && (line.revents & POLLHUP) != 0;
}

void QtSerialPort::Release()
{
    receiving_ = false;
    pending_ = false;
    serial_.close();
    open_ = false;
}

int QtSerialPort::Read(std::string& text, int count)
{
    text.clear();
    if (!open_ || count <= 0)
        return 0;
    text.resize(static_cast<std::size_t>(count));
    const qint64 got = serial_.read(text.data(), count);
    if (got < 0) {
        receiving_ = false;
        text.clear();
        return 0;
    }
    text.resize(static_cast<std::size_t>(got));
    return static_cast<int>(got);
}

void QtSerialPort::OnReadyRead()
{
    if (!receiving_ || pending_)
        return;
    // The handler is called from an event of this object's own, not from inside QSerialPort's
    // read notification: whatever it throws leaves through QObject::event to the application's
    // notify, the one place where errors are shown, and never unwinds through QSerialPort.
    pending_ = true;
    QMetaObject::invokeMethod(this, &QtSerialPort::DeliverReceived, Qt::QueuedConnection);
}

void QtSerialPort::DeliverReceived()
{
    if (!pending_)
        return;
    pending_ = false;
    const qint64 waiting = serial_.bytesAvailable();
    if (!receiving_ || waiting <= 0 || !OnRxChar)
        return;
    OnRxChar(static_cast<int>(std::min<qint64>(waiting, INT_MAX)));
}

void QtSerialPort::OnError(QSerialPort::SerialPortError error)
{
    // A failure on the receive path is not shown to the user: it ends event delivery until the
    // port is closed, and the probe judges by what was received until then. That is what the
    // component promises its users; a line that fails while listened to is simply not an answer.
    if (open_ && (error == QSerialPort::ReadError || error == QSerialPort::ResourceError))
        receiving_ = false;
}

} // namespace talven
