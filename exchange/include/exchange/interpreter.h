#pragma once

#include "exchange/poller.h"
#include "exchange/printer_session.h"
#include "exchange/program_state.h"
#include "exchange/regional_settings.h"

#include <memory>
#include <string>

namespace talven {

// Runs one CommandFile line: the driver operations of its command letter. Every command that
// searches for the printer first claims the batch by deleting the FlagFile. Errors leave to the
// caller; what ran before the failing step stays done.
void ExecuteCommandLine(ProgramState& state, PrinterSession& session, const RegionalSettings& regional,
                        const std::string& line);

// The check a whole CommandFile passes before its first line runs, without the printer, so that a
// file that passes fails only where the printer or its driver stops it:
// - every field a line's command reads is there and converts, by the rules and with the errors of
//   ExecuteCommandLine;
// - the fields the printer reads as numbers are numbers in the form it takes, an "R" line's range is
//   two whole numbers or two regional dates, the end not before the start;
// - a sales receipt ("S" lines, "D" lines among them, ended by one "T") is the batch's first document
//   and its only receipt, and is ended: only the batch's first "S" opens a receipt;
// - a command letter written in the other case ("s", "Id") is an error: it would be skipped.
// The errors of these rules name the line and the field. A line that is no command passes; the check
// tells that the interpreter skips it.
std::unique_ptr<CommandFileCheck> MakeCommandFileCheck(const RegionalSettings& regional);

} // namespace talven
