// TALVEN on Windows: the Win32 view of the window, COM drivers, the registry, COM ports.
#include "printer/driver_factory_com_win32.h"
#include "shell/command_line_win32.h"
#include "printer/serial_port_source_win32.h"
#include "printer/serial_port_win32.h"
#include "printer/wait_services_win32.h"
#include "shell/crash_report_win32.h"
#include "shell/error_box_win32.h"
#include "shell/folder_chooser_win32.h"
#include "shell/regional_settings_win32.h"
#include "shell/settings_medium_win32.h"
#include "shell/single_instance_win32.h"
#include "shell/tray_icon_win32.h"
#include "shell/unit1_win32.h"

#include "base/windows_win32.h"
#include <commctrl.h>
#include <ole2.h>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

talven::TForm1Services ProgramServices(talven::ErrorBox& errorBox)
{
    using namespace talven;
    TForm1Services services;
    services.settings = std::make_unique<Win32SettingsMedium>();
    services.tray = std::make_unique<Win32TrayIcon>();
    services.folderChooser = std::make_unique<Win32FolderChooser>();
    services.portSource = std::make_unique<Win32SerialPortSource>();
    services.collate = Win32CollateLess();
    services.drivers = std::make_unique<ComDriverFactory>();
    services.wait = std::make_unique<Win32WaitServices>();
    services.port = std::make_unique<Win32SerialPort>();
    services.regional = RegionalSettingsFromLocale("");
    services.errorBox = &errorBox;
    return services;
}

int MessageLoop(HWND window)
{
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return static_cast<int>(message.wParam);
}

// The program's start and run: the window is built (the tray's start-up step
// runs inside; an error there shows "Application Error" and the program ends with status 1), then
// FormCreate (its error shows the standard box and the start goes on), then the event loop.
int Run(talven::Win32ErrorBox& errorBox)
{
    using namespace talven;
    std::unique_ptr<TForm1> form;
    try {
        form = std::make_unique<TForm1>(ProgramServices(errorBox));
    } catch (const std::exception& error) {
        ShowApplicationErrorBox(error.what());
        return 1;
    }
    form->Rules().OnClosed = [] { PostQuitMessage(0); };
    form->Rules().Handle(&Form1Rules::FormCreate);
    if (form->Rules().ShowMainForm()) {
        ShowWindow(form->Window(), SW_SHOWNORMAL);
        UpdateWindow(form->Window());
    }
    return MessageLoop(form->Window());
}

} // namespace

int main()
{
    // --help, --version and --outcome answer and end before anything of the window's starts.
    if (const auto status = talven::AnswerCommandLineOnConsole())
        return *status;
    talven::ReportCrashes();
    // The manifest asks for common controls 6; their classes are registered here.
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // COM for the main thread as a single-threaded apartment, with OLE for the folder chooser.
    if (FAILED(OleInitialize(nullptr)))
        return 1;
    talven::SingleInstance instance;
    if (!instance.First()) {
        const bool shown = instance.AskFirstToShow();
        std::fprintf(stderr, "TALVEN is already running for this user%s\n",
                     shown ? "; its window was brought forward" : "");
        OleUninitialize();
        return 0;
    }
    talven::Win32ErrorBox errorBox;
    const int status = Run(errorBox);
    OleUninitialize();
    return status;
}
