#pragma once

#include "base/automation.h"

#include <string>

namespace talven {

// The program-wide values, owned by the shell for the run (one instance), by each test for itself.
struct ProgramState {
    std::string FlagFilePath;       // rebuilt from the folder text at every poll
    std::string CommandFilePath;
    bool BatchStop = false;         // the running batch ends after the current line
    AutomationObject PrinterDriver; // empty until the first detection whose probe passes
    std::string DriverReply;        // last by-reference argument of every ExecProcFP; never read
    std::string ProbeReply;         // bytes of the latest serial read
    bool BatchRunning = false;      // one batch at a time: nested polls return at once
    bool FlagFileClaimed = false;   // the running batch has deleted its FlagFile
};

} // namespace talven
