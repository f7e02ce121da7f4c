#include "printer/serial_port_source_qt.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSerialPortInfo>

namespace talven {

std::vector<std::string> QtSerialPortSource::SystemPorts()
{
    std::vector<std::string> names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names.push_back(info.portName().toStdString());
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
