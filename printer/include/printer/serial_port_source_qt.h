#pragma once

#include "printer/serial_port_list.h"

namespace talven {

// The serial devices Qt finds on this machine and the virtual lines registered for the user.
class QtSerialPortSource : public SerialPortSource {
public:
    std::vector<std::string> SystemPorts() override;
    std::vector<std::string> VirtualLines() override;
};

// The user's collation, case-insensitive and textual (COM10 before COM2).
CollateLess QtCollateLess();

} // namespace talven
