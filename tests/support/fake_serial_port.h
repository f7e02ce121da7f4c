#pragma once

#include "base/error.h"
#include "printer/serial_port.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace talven::testing {

// BComPort1 without a device: it logs what it is asked, fails where told, and holds what the device
// has sent until it is read.
class FakeSerialPort : public SerialPort {
public:
    std::vector<std::string> log;
    // What the device has sent by each open, in turn; the last one stands for every later open.
    std::vector<std::string> sends;
    int opens = 0;
    std::string waiting;
    std::optional<std::string> openFailure;
    std::optional<std::string> closeFailure;

    void SetPort(const std::string& name) override
    {
        if (open_)
            throw Error("Нельзя менять свойство, пока порт открыт");
        name_ = name;
        log.push_back("SetPort " + name);
    }
    std::string Port() const override { return name_; }
    bool Open() override
    {
        log.push_back("Open");
        if (openFailure)
            throw Error(*openFailure);
        if (!open_ && !sends.empty())
            waiting = sends[std::min<std::size_t>(static_cast<std::size_t>(opens), sends.size() - 1)];
        opens += open_ ? 0 : 1;
        open_ = true;
        return true;
    }
    bool Close() override
    {
        log.push_back("Close");
        if (closeFailure)
            throw Error(*closeFailure);
        open_ = false;
        waiting.clear();
        return true;
    }
    bool Connected() const override { return open_; }
    int Read(std::string& text, int count) override
    {
        text = waiting.substr(0, static_cast<std::size_t>(count));
        waiting.erase(0, text.size());
        return static_cast<int>(text.size());
    }

    // The device sends bytes: the receive event follows at once.
    void Receive(const std::string& bytes)
    {
        waiting += bytes;
        DeliverWaiting();
    }
    // The receive event for what is waiting, as a message pass raises it while the port is open.
    void DeliverWaiting()
    {
        if (open_ && !waiting.empty() && OnRxChar)
            OnRxChar(static_cast<int>(waiting.size()));
    }

private:
    std::string name_ = "COM2";
    bool open_ = false;
};

} // namespace talven::testing
