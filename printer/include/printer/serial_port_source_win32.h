#pragma once

#include "printer/serial_port_list.h"

#include <string>

namespace talven {

// The serial ports the system has registered: the value data under HKEY_LOCAL_MACHINE
// "HARDWARE\DEVICEMAP\SERIALCOMM". Windows has no virtual lines of its own.
class Win32SerialPortSource : public SerialPortSource {
public:
    // deviceMap names the key below HKEY_LOCAL_MACHINE (tests name one of their own).
    explicit Win32SerialPortSource(std::wstring deviceMap = L"HARDWARE\\DEVICEMAP\\SERIALCOMM");

    // No key is no port: Windows removes it with the last port (a USB adapter unplugged). Fails with
    // "Ошибка обращения к системному реестру" when the key is there but cannot be opened, or the
    // enumeration fails other than by reaching its end.
    std::vector<std::string> SystemPorts() override;
    std::vector<std::string> VirtualLines() override;

private:
    std::wstring deviceMap_;
};

// The user's collation, case-insensitive and textual (COM10 before COM2).
CollateLess Win32CollateLess();

} // namespace talven
