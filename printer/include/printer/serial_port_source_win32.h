#pragma once

#include "printer/serial_port_list.h"

namespace talven {

// The serial ports the system has registered: the value data under HKEY_LOCAL_MACHINE
// "HARDWARE\DEVICEMAP\SERIALCOMM". Windows has no virtual lines of its own.
class Win32SerialPortSource : public SerialPortSource {
public:
    // Fails with "Ошибка обращения к системному реестру" when the key cannot be opened or the
    // enumeration fails other than by reaching its end.
    std::vector<std::string> SystemPorts() override;
    std::vector<std::string> VirtualLines() override;
};

// The user's collation, case-insensitive and textual (COM10 before COM2).
CollateLess Win32CollateLess();

} // namespace talven
