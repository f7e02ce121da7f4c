#pragma once

#include "exchange/program_state.h"
#include "exchange/regional_settings.h"
#include "base/automation.h"
#include "printer/main_window_link.h"
#include "printer/serial_port_list.h"
#include "shell/folder_chooser_qt.h"
#include "shell/settings_store.h"
#include "shell/tray_icon_qt.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace talven {

class PrinterLink;
class QtSerialPort;

// What the window works with: the program passes the real ones, tests their own.
struct TForm1Services {
    std::unique_ptr<SettingsMedium> settings;
    std::unique_ptr<TrayIcon> tray;
    std::unique_ptr<FolderChooser> folderChooser;
    std::unique_ptr<SerialPortSource> portSource;
    CollateLess collate;
    std::unique_ptr<DriverFactory> drivers;
    std::unique_ptr<WaitServices> wait;
    RegionalSettings regional;
};

// The main window Form1. Building it runs the tray's start-up step (the stored start-hidden choice
// and folder); errors there leave the constructor. It owns the program-wide state for the run.
class TForm1 : public QWidget, public MainWindowLink {
    Q_OBJECT
public:
    explicit TForm1(TForm1Services services, QWidget* parent = nullptr);
    ~TForm1() override;

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLineEdit* Edit1;
    QPushButton* Button1;
    QPushButton* Button2;
    QComboBox* cbPort;
    QCheckBox* CheckBox1;
    QTimer* Timer1;
    QtSerialPort* BComPort1;

    // Whether the window is to be shown when the event loop starts.
    bool ShowMainForm() const { return showMainForm_; }
    ProgramState& State() { return state_; }

    void FormCreate();
    void Timer1Timer();
    void CheckBox1Click();
    void Button1Click();
    void Button2Click();
    void FormClose();
    void CoolTrayIcon1Click();

    std::string PortName() override;
    void ShowBalloon(const Balloon& balloon) override;
    void ShowIdentity(IdentityLabel label, const std::string& caption) override;

signals:
    // The closing steps succeeded and the window closed: the program ends.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void CoolTrayIcon1Startup();
    void CloseRequested();
    void SelectPort(int index);

    TForm1Services services_;
    ProgramState state_;
    std::unique_ptr<QtSerialPort> port_;
    std::unique_ptr<PrinterLink> link_;
    bool showMainForm_ = true;
    bool closePending_ = false;
    bool closeConfirmed_ = false;
};

} // namespace talven
