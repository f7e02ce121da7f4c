#pragma once

#include "exchange/poller.h"
#include "exchange/program_state.h"
#include "printer/printer_display.h"
#include "printer/driver_printer_session.h"
#include "shell/form1_services.h"
#include "shell/form1_view.h"

#include <memory>

namespace talven {

// The decisions of Form1's handlers, over a view of whatever toolkit shows the window. Building it
// starts Timer1 and runs the tray's start-up step (the stored start-hidden choice and folder);
// errors there leave the constructor. It owns the program-wide state for the run.
//
// The handlers throw; the view calls them through Handle, which hands an error to the error box,
// so that no error crosses the toolkit's event delivery.
class Form1Rules : public PrinterDisplay {
public:
    Form1Rules(TForm1Services services, Form1View& view);
    ~Form1Rules() override;

    // Runs a handler and shows what it throws in the standard error box.
    void Handle(void (Form1Rules::*handler)());

    void FormCreate();
    void Timer1Timer();
    void CheckBox1Click();
    void Button1Click();
    void Button2Click();
    void CoolTrayIcon1Click();
    // The window was minimised: with a tray it hides there, else it stays a minimised window.
    void FormMinimized();
    // A request to close (Button1, the window's close button): false while the closing steps have
    // not succeeded; they then run from the event loop, once however often the request comes.
    bool CloseQuery();
    // The closing steps: the port position stored, the printer closed if it was identified.
    void FormClose();
    // The user's session ends (log-off, shut-down): a running batch stops at its next line's end,
    // and the closing steps run without asking.
    void SessionEnding();

    // Whether the window is to be shown when the event loop starts.
    bool ShowMainForm() const { return showMainForm_; }
    ProgramState& State() { return state_; }
    const RegionalSettings& Regional() const { return services_.regional; }
    // The user's regional formats changed while the program runs.
    void RegionalSettingsChanged(RegionalSettings regional) { services_.regional = std::move(regional); }

    std::string PortName() override;
    void ShowBalloon(const Balloon& balloon) override;
    void ShowIdentity(IdentityLabel label, const std::string& caption) override;

    // Raised once the closing steps succeeded and the window closed: the program ends.
    std::function<void()> OnClosed;

private:
    void CoolTrayIcon1Startup();
    void RecoverBatches();
    void ShowTime();
    void CloseRequested();

    TForm1Services services_;
    Form1View& view_;
    ProgramState state_;
    BatchOptions batchOptions_;
    bool probePort_ = true; // the setting "ProbePort", read at start-up
    std::unique_ptr<DriverPrinterSession> link_;
    std::vector<std::string> ports_; // cbPort's list by full name
    bool showMainForm_ = true;
    bool closePending_ = false;
    bool closeConfirmed_ = false;
};

} // namespace talven
