/*
 * Runs the printer's sessions through the late-bound driver object kept in the program state.
 * DetectPrinter replaces that object, and the other operations use whichever one is there, so
 * detection has to come before a sales session or a report.
 */
#include "printer/driver_printer_session.h"

#include "printer/probe.h"

#include <string>

namespace talven {

bool DetectPrinter(PrinterSessionParts& parts)
{
    if (parts.probeWanted() && !ProbePort(parts.state, parts.window, parts.port, parts.wait))
        return false;
    // The previous object is released without CloseFP; a failed creation leaves it in place.
    parts.state.PrinterDriver = AutomationObject(parts.drivers.Create(DriverProgId));
    parts.state.PrinterDriver.Put("ShowErr", 1);
    return VariantEqualsZero(parts.state.PrinterDriver.Call("FindFP", {1}));
}

void OpenSalesSession(PrinterSessionParts& parts)
{
    parts.state.PrinterDriver.Call("InitFP", {"1", "0"});
    ShowPrinterIdentity(parts);
}

void OpenReportSession(PrinterSessionParts& parts)
{
    // Failed detection skips only InitFP, and the access code is then not read; the identity
    // labels are still refreshed from the object held in the state.
    if (DetectPrinter(parts))
        parts.state.PrinterDriver.Call("InitFP", {"14", parts.reportAccessCode()});
    ShowPrinterIdentity(parts);
}

void RunReport(PrinterSessionParts& parts, std::int32_t number)
{
    parts.state.PrinterDriver.Call("ExecProcFP",
                                   {"PrintReport", 1, std::to_string(number), Arg::Ref(parts.state.DriverReply)});
}

void ShowPrinterIdentity(PrinterSessionParts& parts)
{
    parts.window.ShowIdentity(IdentityLabel::FactoryNumber,
                              VariantToText(parts.state.PrinterDriver.Get("FactoryNumberStr")));
    parts.window.ShowIdentity(IdentityLabel::Model, VariantToText(parts.state.PrinterDriver.Get("ModelFP")));
}

bool PrinterIdentifiedDuringRun(const std::string& label5Caption)
{
    // Compares the text, so any other caption counts as identified, even an empty one.
    return label5Caption != UnidentifiedFactoryNumber;
}

} // namespace talven
