#pragma once

#include <functional>
#include <string>
#include <vector>

namespace talven {

// Where port names come from: the system's serial devices and the registered virtual lines.
class SerialPortSource {
public:
    virtual ~SerialPortSource() = default;
    virtual std::vector<std::string> SystemPorts() = 0;   // names such as "ttyS0", "ttyUSB0"
    virtual std::vector<std::string> VirtualLines() = 0;  // full paths of the links in VirtualLinesFolder()
};

// $XDG_DATA_HOME/talven/ports: each entry a link to a virtual line's pseudo-terminal.
std::string VirtualLinesFolder();

using CollateLess = std::function<bool(const std::string&, const std::string&)>;

// Replaces target by the sorted names (case-insensitive collation, textual: COM10 before COM2).
// No name at all (the last serial adapter unplugged) is an empty list, not a failure: the failure is
// the source's, when it cannot read the system's list.
void ListSerialPorts(std::vector<std::string>& target, SerialPortSource& source, const CollateLess& less);

} // namespace talven
