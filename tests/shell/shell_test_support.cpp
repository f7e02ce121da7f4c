/*
 * Assembles the services a window under test runs on, and watches for the message boxes it opens.
 * TestServices moves ownership of its recording and scripted parts into the returned services and
 * leaves plain pointers to them in the caller's WindowParts, so those pointers are good only while
 * the services, or the form that takes them over, exist. BoxWatcher looks through the visible
 * top-level boxes on a timer, so it sees nothing unless an event loop is running, be it the test's
 * or a box's own.
 */
#include "tests/shell/shell_test_support.h"

#include "printer/serial_port_qt.h"
#include "printer/serial_port_source_qt.h"
#include "printer/wait_services_qt.h"

#include <QAbstractButton>

namespace talven::testing {

TForm1Services TestServices(const TempProfile& profile, WindowParts& parts, std::unique_ptr<WaitServices> wait)
{
    TForm1Services services;
    services.settings = std::make_unique<QtSettingsMedium>(profile.SettingsFile());
    auto tray = std::make_unique<RecordingTray>();
    parts.tray = tray.get();
    services.tray = std::move(tray);
    auto chooser = std::make_unique<ScriptedChooser>();
    parts.chooser = chooser.get();
    services.folderChooser = std::move(chooser);
    auto ports = std::make_unique<ListedPorts>();
    // Out of order on purpose of the list tests: the window shows ttyS0 as entry 0 and ttyUSB0 as
    // entry 2.
    ports->system = {"ttyS1", "ttyS0", "ttyUSB0"};
    parts.ports = ports.get();
    services.portSource = std::move(ports);
    services.collate = QtCollateLess();
    auto drivers = std::make_unique<RecordingFactory>();
    parts.drivers = drivers.get();
    services.drivers = std::move(drivers);
    services.wait = wait ? std::move(wait) : std::make_unique<QtWaitServices>();
    services.port = std::make_unique<QtEventSerialPort>();
    services.regional = RegionalSettings::Russian();
    services.errorBox = &App();
    return services;
}

BoxWatcher::BoxWatcher(std::function<void(QMessageBox*)> action)
{
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this, action] {
        for (QMessageBox* box : OpenBoxes()) {
            // The mark sits on the box itself, so a box that stays open over many 10 ms ticks is
            // recorded and acted on once.
            if (box->property("talvenSeen").toBool())
                continue;
            box->setProperty("talvenSeen", true);
            titles.push_back(box->windowTitle());
            texts.push_back(box->text());
            // Posted, so that the watcher keeps watching (and closing) while an action waits.
            QMetaObject::invokeMethod(&timer_, [action, box] { action(box); }, Qt::QueuedConnection);
        }
    });
    timer_.start();
}

BoxWatcher::~BoxWatcher() = default;

std::vector<QMessageBox*> BoxWatcher::OpenBoxes()
{
    std::vector<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            boxes.push_back(box);
    }
    return boxes;
}

void BoxWatcher::Dismiss(QMessageBox* box) { box->button(QMessageBox::Ok)->click(); }

} // namespace talven::testing
