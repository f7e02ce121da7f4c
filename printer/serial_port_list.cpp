/*
 * Merges both kinds of port name from a source into one sorted list for the caller.
 */
#include "printer/serial_port_list.h"

#include "base/user_folders.h"

#include <algorithm>

namespace talven {

std::string VirtualLinesFolder() { return UserDataHome() + "/talven/ports"; }

void ListSerialPorts(std::vector<std::string>& target, SerialPortSource& source, const CollateLess& less)
{
    std::vector<std::string> names = source.SystemPorts();
    std::vector<std::string> lines = source.VirtualLines();
    names.insert(names.end(), lines.begin(), lines.end());
    std::stable_sort(names.begin(), names.end(), less);
    // Assigned last, so a source that throws leaves the old list intact.
    target = std::move(names);
}

} // namespace talven
