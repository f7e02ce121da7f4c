#include "printer/driver_loader.h"
#include "printer/serial_port_qt.h"
#include "printer/serial_port_source_qt.h"
#include "printer/wait_services_qt.h"
#include "shell/command_line_qt.h"
#include "shell/folder_chooser_qt.h"
#include "shell/program_icon_qt.h"
#include "shell/program_start.h"
#include "shell/regional_settings_qt.h"
#include "shell/settings_medium_qt.h"
#include "shell/single_instance_qt.h"
#include "shell/talven_application.h"
#include "shell/termination_signals_qt.h"
#include "shell/toolkit_setup_qt.h"
#include "shell/tray_icon_qt.h"

#include <QLocale>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace {

talven::TForm1Services ProgramServices(talven::TalvenApplication& app, const talven::TerminationSignals& termination)
{
    using namespace talven;
    TForm1Services services;
    services.settings = std::make_unique<QtSettingsMedium>();
    services.tray = std::make_unique<QtTrayIcon>();
    services.folderChooser = std::make_unique<QtFolderChooser>();
    services.portSource = std::make_unique<QtSerialPortSource>();
    services.collate = QtCollateLess();
    services.drivers =
        std::make_unique<DriverLoader>(DriverLoader::DefaultFolders(QCoreApplication::applicationDirPath().toStdString()));
    services.wait = std::make_unique<QtWaitServices>();
    services.port = std::make_unique<QtEventSerialPort>();
    services.regional = RegionalSettingsFromLocale(QLocale::system());
    services.errorBox = &app;
    services.endRequested = [&termination] { return termination.Pending(); };
    return services;
}

// A log-out or a service manager: the closing steps run now, and an error there goes to standard
// error rather than to a box that would keep the program from ending. Every event loop ends, a
// box's too.
void EndSession(talven::TForm1* form)
{
    if (form) {
        try {
            form->Rules().SessionEnding();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "TALVEN: %s\n", error.what());
        }
    }
    QCoreApplication::exit(0);
}

// A running batch stops at its next line's end, as at the session's end, and is answered
// "interrupted"; the program ends once it has. Looked at again a tenth of a second later while it runs.
void EndWhenNoBatchRuns(talven::TForm1* form)
{
    if (form && form->Rules().State().BatchRunning) {
        form->Rules().State().EndRequested = true;
        QTimer::singleShot(100, [form] { EndWhenNoBatchRuns(form); });
        return;
    }
    EndSession(form);
}

} // namespace

int main(int argc, char** argv)
{
    // Answered without a display, and also while another TALVEN runs: no application object yet.
    if (const auto status = talven::AnswerCommandLineOnTerminal(argc, argv))
        return *status;
    if (const std::optional<std::string> missing = talven::MissingDisplay()) {
        std::fprintf(stderr, "%s\n", missing->c_str());
        return 1;
    }
    talven::TerminationSignals termination;
    talven::SilenceKnownToolkitWarnings();
    talven::TalvenApplication app(argc, argv);
    talven::LoadToolkitTranslations(app, QLocale::system());
    // No display name: Qt would add it to every title, and the boxes' titles are exact.
    QGuiApplication::setDesktopFileName(QStringLiteral("talven"));
    QGuiApplication::setWindowIcon(talven::ProgramIcon());
    // The window hides into the tray, and an error box may be the last window to close: the program
    // ends when the window's closing steps have succeeded, not when no window is left.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    // From here on a termination signal ends the program, also while a box of the start is open.
    std::unique_ptr<talven::TForm1> form;
    bool ended = false;
    const auto watch = termination.Watch([&form, &ended] {
        ended = true;
        EndWhenNoBatchRuns(form.get());
    });

    std::unique_ptr<talven::SingleInstance> guard;
    try {
        guard = std::make_unique<talven::SingleInstance>(talven::QtSettingsMedium().FilePath());
    } catch (const std::exception& error) {
        // A folder for the lock that another user could reach: no start at all, rather than two.
        talven::ShowApplicationErrorBox(error.what());
        return 1;
    }
    talven::SingleInstance& instance = *guard;
    if (!instance.First()) {
        const bool shown = instance.AskFirstToShow();
        std::fprintf(stderr, "TALVEN is already running for this user%s\n",
                     shown ? "; its window was brought forward" : "");
        return 0;
    }
    form = talven::StartProgram(app, ProgramServices(app, termination));
    if (!form)
        return 1;
    if (ended) {
        EndSession(form.get());
        return 0;
    }
    instance.OnShowRequest = [&form] { form->Rules().Handle(&talven::Form1Rules::CoolTrayIcon1Click); };
    return app.exec();
}
