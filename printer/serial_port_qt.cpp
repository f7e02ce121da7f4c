#include "printer/serial_port_qt.h"

#include "base/error.h"

#include <QScopeGuard>

#include <algorithm>

namespace talven {

QtEventSerialPort::QtEventSerialPort(QObject* parent) : QObject(parent) {}

QtEventSerialPort::~QtEventSerialPort() { Release(); }

void QtEventSerialPort::SetPort(const std::string& name)
{
    if (line_.IsOpen())
        throw Error("Нельзя менять свойство, пока порт открыт");
    name_ = name;
}

std::string QtEventSerialPort::Port() const { return name_; }

bool QtEventSerialPort::Connected() const { return line_.IsOpen(); }

bool QtEventSerialPort::Open()
{
    if (line_.IsOpen())
        return true;
    if (name_.empty())
        throw Error("Порт не выбран: выберите порт в окне TALVEN");
    line_.Open(PosixSerialLine::DeviceFile(name_));
    notifier_ = std::make_unique<QSocketNotifier>(line_.Descriptor(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &QtEventSerialPort::OnReadyRead);
    received_.clear();
    receiving_ = true;
    pending_ = false;
    return true;
}

bool QtEventSerialPort::Close()
{
    if (!line_.IsOpen())
        return true;
    {
        // Bytes that reached the line in this open period still count, whether their receive event
        // was reported already or no message pass came after them. The handler's own failure is not
        // the port's: the device is released all the same.
        auto release = qScopeGuard([this] { Release(); });
        if (receiving_ && !pending_ && TakeArrived())
            pending_ = true;
        DeliverReceived();
        release.dismiss();
    }
    // A failure to lower the lines or flush is thrown after the device is released, claim and all:
    // a port left counted as open would refuse every later probe. A line whose other end has gone
    // is only released.
    notifier_.reset();
    receiving_ = false;
    line_.Close();
    return true;
}

void QtEventSerialPort::Release()
{
    received_.clear();
    receiving_ = false;
    pending_ = false;
    notifier_.reset();
    line_.Release();
}

int QtEventSerialPort::Read(std::string& text, int count)
{
    text.clear();
    if (!line_.IsOpen() || count <= 0)
        return 0;
    if (receiving_)
        TakeArrived();
    const std::size_t taken = std::min(received_.size(), static_cast<std::size_t>(count));
    text = received_.substr(0, taken);
    received_.erase(0, taken);
    return static_cast<int>(taken);
}

// Takes what the line holds into the bytes waiting; true when something new arrived. A line that
// failed or whose other end has gone ends event delivery until the port is closed: a failure on the
// receive path is not shown to the user, and the probe judges by what was received until then.
bool QtEventSerialPort::TakeArrived()
{
    bool arrived = false;
    char chunk[4096];
    for (;;) {
        const int got = line_.Read(chunk, static_cast<int>(sizeof chunk));
        if (got > 0) {
            received_.append(chunk, static_cast<std::size_t>(got));
            arrived = true;
            continue;
        }
        if (got < 0 || line_.HungUp()) {
            receiving_ = false;
            if (notifier_)
                notifier_->setEnabled(false);
        }
        return arrived;
    }
}

void QtEventSerialPort::OnReadyRead()
{
    if (!receiving_)
        return;
    // The handler runs from an event of this object's own, after the notification has returned, so
    // that whatever it throws never unwinds through the toolkit's notifier.
    if (TakeArrived() && !pending_) {
        pending_ = true;
        QMetaObject::invokeMethod(this, &QtEventSerialPort::DeliverReceived, Qt::QueuedConnection);
    }
}

void QtEventSerialPort::DeliverReceived()
{
    if (!pending_)
        return;
    pending_ = false;
    if (!receiving_ || received_.empty() || !OnRxChar)
        return;
    OnRxChar(static_cast<int>(received_.size()));
}

} // namespace talven
