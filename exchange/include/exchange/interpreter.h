#pragma once

#include "exchange/printer_session.h"
#include "exchange/program_state.h"
#include "exchange/regional_settings.h"

#include <string>

namespace talven {

// Runs one CommandFile line: the driver operations of its command letter. Every command that
// searches for the printer first claims the batch by deleting the FlagFile. Errors leave to the
// caller; what ran before the failing step stays done.
void ExecuteCommandLine(ProgramState& state, PrinterSession& session, const RegionalSettings& regional,
                        const std::string& line);

// Reads and converts every field the line's command reads, by the rules and with the errors of
// ExecuteCommandLine, without the printer: a line that passes fails only where the printer or its
// driver stops it.
void CheckCommandLine(const RegionalSettings& regional, const std::string& line);

} // namespace talven
