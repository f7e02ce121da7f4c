#include "printer/serial_port_source_qt.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <filesystem>
#include <fstream>

namespace talven {
namespace {

// A serial core port whose type is 0 has no hardware behind it: the driver registers its lines
// (ttyS0 to ttyS31, say) whether or not a port answers at their addresses.
bool UnknownPortType(const std::filesystem::path& tty)
{
    std::ifstream type(tty / "type");
    int value = -1;
    return type >> value && value == 0;
}

} // namespace

// The tty devices that have a driver: serial ports, USB adapters, modems. Consoles and pseudo-
// terminals have none. Only /sys/class/tty is read, not every device of the machine.
std::vector<std::string> QtSerialPortSource::SystemPorts()
{
    std::vector<std::string> names;
    std::error_code unreadable;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/tty", unreadable)) {
        std::error_code missing;
        if (std::filesystem::exists(entry.path() / "device/driver", missing) && !UnknownPortType(entry.path()))
            names.push_back(entry.path().filename().string());
    }
    return names;
}

std::vector<std::string> QtSerialPortSource::VirtualLines()
{
    // A link whose pseudo-terminal is gone is a line whose owner has ended: it is not offered.
    std::vector<std::string> paths;
    const QDir folder(QString::fromStdString(VirtualLinesFolder()));
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() && entry.exists())
            paths.push_back(entry.absoluteFilePath().toStdString());
    }
    return paths;
}

CollateLess QtCollateLess()
{
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    return [collator](const std::string& a, const std::string& b) {
        return collator.compare(QString::fromStdString(a), QString::fromStdString(b)) < 0;
    };
}

} // namespace talven
