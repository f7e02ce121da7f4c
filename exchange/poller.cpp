#include "exchange/poller.h"

#include "exchange/command_file.h"
#include "base/error.h"

namespace talven {

namespace {

// Marks the batch as running for as long as it lasts, whichever way it ends.
class BatchGuard {
public:
    explicit BatchGuard(bool& running) : running_(running) { running_ = true; }
    ~BatchGuard() { running_ = false; }
    BatchGuard(const BatchGuard&) = delete;
    BatchGuard& operator=(const BatchGuard&) = delete;

private:
    bool& running_;
};

} // namespace

void PollExchangeFolder(ProgramState& state, const std::string& folderText,
                        const std::function<void(const std::string& line)>& executeCommandLine)
{
    // The running batch's lines still rely on the paths and BatchStop as its own poll left them.
    if (state.BatchRunning)
        return;

    state.FlagFilePath = folderText + "/" + FlagFileName;
    state.CommandFilePath = folderText + "/" + CommandFileName;
    if (!IsRegularFile(state.FlagFilePath))
        return;
    state.BatchStop = false;
    if (!IsRegularFile(state.CommandFilePath))
        return;

    const BatchGuard guard(state.BatchRunning);
    state.FlagFileClaimed = false;
    {
        CommandFile file(state.CommandFilePath);
        std::string line;
        while (file.ReadLine(line)) {
            executeCommandLine(line);
            if (state.BatchStop)
                break;
        }
    }
    if (!state.PrinterDriver.Empty())
        state.PrinterDriver.Call("CloseFP");
}

bool DeleteFlagFile(ProgramState& state)
{
    // A writer may announce its next CommandFile while this batch still runs; deleting that FlagFile
    // would lose the next batch without a trace.
    if (state.BatchRunning && state.FlagFileClaimed)
        return false;
    const bool deleted = RemoveFile(state.FlagFilePath);
    if (!deleted && IsRegularFile(state.FlagFilePath))
        throw Error(FormatMessage("Не удалось удалить файл %s", state.FlagFilePath));
    state.FlagFileClaimed = state.BatchRunning;
    return deleted;
}

bool FlagFileUnclaimed(const ProgramState& state)
{
    return !(state.BatchRunning && state.FlagFileClaimed) && IsRegularFile(state.FlagFilePath);
}

} // namespace talven
