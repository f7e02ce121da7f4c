#pragma once

#include "base/automation.h"
#include "base/file_system.h"

#include <cstdint>
#include <optional>
#include <string>

namespace talven {

// The two files of a batch as they stood when it began.
struct BatchFiles {
    std::optional<FileIdentity> flagFile;
    std::optional<FileIdentity> commandFile;
    bool operator==(const BatchFiles&) const = default;
};

// A batch that ended without claiming its FlagFile: run again unchanged, it would do the same.
struct UnclaimedBatch {
    BatchFiles files;
    bool failed = false;
};

// The outcome told last, and the two files it was told for.
struct ToldBatch {
    BatchFiles files;
    std::string outcome; // everything told but the times
    std::size_t repeats = 0; // how often it came again since
};

// What the running batch's record is told as it goes: the claim, before the printer is contacted,
// and each document (a receipt, a report) from the call that puts its first item on it to the call
// that closes it. Each of those calls is announced before it is made and its return told before any
// other call, so that a batch cut in the middle of one knows which document it left in doubt.
class BatchEvents {
public:
    virtual ~BatchEvents() = default;
    virtual void Claiming() = 0;
    // A call that puts an item on a receipt is about to be made; it returned. From its first item
    // on, the receipt is begun, to be closed or annulled.
    virtual void DocumentOpening() = 0;
    virtual void DocumentOpened() = 0;
    // The call that closes the document (a report's one call) is about to be made.
    virtual void DocumentClosing() = 0;
    // The closing call returned: the printer closed the document.
    virtual void DocumentClosed() = 0;
    // The printer refused to close it, by an error of the closing call or by its error code after
    // it: the document stands as it stood before the closing call.
    virtual void DocumentNotClosed() = 0;
};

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
    std::optional<BatchFiles> Announcement; // the running batch's two files as they stood when it began
    std::string ResultToRemove;     // the result file the batch before left, removed once this batch claims
    std::string StopMessage;        // why the printer stopped the running batch, shown once it ended
    std::int32_t PrinterError = 0;  // the printer's last error code as the running batch read it
    std::optional<UnclaimedBatch> LastUnclaimed; // the latest batch that claimed nothing
    std::optional<ToldBatch> LastTold; // a batch failing the same way at every tick is told seldom
    std::optional<ToldBatch> LastRefused; // the trust check's last refusal, told once for its two files
    BatchEvents* Events = nullptr;  // the running batch's record; none outside a batch
    bool EndRequested = false;      // the session ends: the running batch stops at the next line's end
};

} // namespace talven
