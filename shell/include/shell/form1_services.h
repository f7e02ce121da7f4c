#pragma once

#include "base/automation.h"
#include "exchange/regional_settings.h"
#include "printer/printer_display.h"
#include "printer/wait_services.h"
#include "printer/serial_port.h"
#include "printer/serial_port_list.h"
#include "shell/error_box.h"
#include "shell/folder_chooser.h"
#include "shell/settings_store.h"
#include "shell/tray_icon.h"

#include <functional>
#include <memory>

namespace talven {

// What the form works with: the program passes the platform's parts, tests their own.
struct TForm1Services {
    std::unique_ptr<SettingsMedium> settings;
    std::unique_ptr<TrayIcon> tray;
    std::unique_ptr<FolderChooser> folderChooser;
    std::unique_ptr<SerialPortSource> portSource;
    CollateLess collate;
    std::unique_ptr<DriverFactory> drivers;
    std::unique_ptr<WaitServices> wait;
    std::unique_ptr<SerialPort> port; // BComPort1
    RegionalSettings regional;
    ErrorBox* errorBox = nullptr;     // the application's, outlives the form
    // Whether the program has been asked to end (a termination signal waits): a running batch then
    // stops at its next line's end. None where the request reaches the window as an event.
    std::function<bool()> endRequested;
};

} // namespace talven
