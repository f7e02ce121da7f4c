#pragma once

#include "exchange/printer_session.h"
#include "exchange/program_state.h"
#include "base/automation.h"
#include "printer/printer_display.h"
#include "printer/wait_services.h"
#include "printer/serial_port.h"

#include <functional>
#include <string>

namespace talven {

inline constexpr const char* DriverProgId = "VELDRIX.TALVEN";
inline constexpr const char* UnidentifiedFactoryNumber = "Не определен"; // Label5 at start
inline constexpr const char* UnidentifiedModel = "Не определена";        // Label6 at start

// What the printer session works with; all owned by the shell (or a test).
struct PrinterSessionParts {
    ProgramState& state;
    PrinterDisplay& window;
    SerialPort& port;
    WaitServices& wait;
    DriverFactory& drivers;
    std::function<std::string()> reportAccessCode; // read when a report session opens
    // Whether a device must answer on the serial port first; no for printers on USB or the network,
    // whose port says nothing.
    std::function<bool()> probeWanted = [] { return true; };
};

bool DetectPrinter(PrinterSessionParts& parts);
void OpenSalesSession(PrinterSessionParts& parts);
void OpenReportSession(PrinterSessionParts& parts);
void RunReport(PrinterSessionParts& parts, std::int32_t number);
void ShowPrinterIdentity(PrinterSessionParts& parts);

// The closing rule: CloseFP at exit only once Label5 no longer reads "Не определен".
bool PrinterIdentifiedDuringRun(const std::string& label5Caption);

// The printer session the interpreter calls, over the probe and the late-bound driver.
class DriverPrinterSession : public PrinterSession {
public:
    explicit DriverPrinterSession(PrinterSessionParts parts) : parts_(std::move(parts)) {}
    bool DetectPrinter() override { return talven::DetectPrinter(parts_); }
    void OpenSalesSession() override { talven::OpenSalesSession(parts_); }
    void OpenReportSession() override { talven::OpenReportSession(parts_); }
    void RunReport(std::int32_t number) override { talven::RunReport(parts_, number); }

private:
    PrinterSessionParts parts_;
};

} // namespace talven
