#pragma once

#include "emulator/operation_table.h"

#include <cstdint>
#include <string>
#include <vector>

namespace talven::emulator {

class VirtualPrinter;

// One call as the journal shows it: a JSON object on one line, fields in a fixed order (see
// docs/virtual-printer.md). Texts are UTF-8; a byte that is not valid UTF-8 shows as U+FFFD.
std::string JournalLine(const VirtualPrinter& printer, const std::string& name, std::int32_t callKind,
                        const std::vector<CallArgument>& args, const CallOutcome& outcome);

// Appends the call's line to the printer's journal. The journal is for watching the printer: a
// journal that cannot be written (a full disk) does not fail the call.
void WriteJournal(const VirtualPrinter& printer, const std::string& name, std::int32_t callKind,
                  const std::vector<CallArgument>& args, const CallOutcome& outcome);

} // namespace talven::emulator
