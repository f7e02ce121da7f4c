#pragma once

#include "exchange/printer_session.h"
#include "exchange/program_state.h"
#include "base/automation.h"
#include "printer/main_window_link.h"
#include "printer/serial_port.h"

#include <functional>
#include <string>

namespace talven {

inline constexpr const char* DriverProgId = "VELDRIX.TALVEN";
inline constexpr const char* UnidentifiedFactoryNumber = "Не определен"; // Label5 at start
inline constexpr const char* UnidentifiedModel = "Не определена";        // Label6 at start

// What the printer session works with; all owned by the shell (or a test).
struct PrinterLinkParts {
    ProgramState& state;
    MainWindowLink& window;
    SerialPort& port;
    WaitServices& wait;
    DriverFactory& drivers;
    std::function<std::string()> reportAccessCode; // read when a report session opens
};

bool DetectPrinter(PrinterLinkParts& parts);
void OpenSalesSession(PrinterLinkParts& parts);
void OpenReportSession(PrinterLinkParts& parts);
void RunReport(PrinterLinkParts& parts, std::int32_t number);
void ShowPrinterIdentity(PrinterLinkParts& parts);

// The closing rule: CloseFP at exit only once Label5 no longer reads "Не определен".
bool PrinterIdentifiedDuringRun(const std::string& label5Caption);

// The session as the interpreter calls it.
class PrinterLink : public PrinterSession {
public:
    explicit PrinterLink(PrinterLinkParts parts) : parts_(std::move(parts)) {}
    bool DetectPrinter() override { return talven::DetectPrinter(parts_); }
    void OpenSalesSession() override { talven::OpenSalesSession(parts_); }
    void OpenReportSession() override { talven::OpenReportSession(parts_); }
    void RunReport(std::int32_t number) override { talven::RunReport(parts_, number); }

private:
    PrinterLinkParts parts_;
};

} // namespace talven
