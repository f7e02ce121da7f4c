#include "exchange/poller.h"

#include "base/error.h"
#include "exchange/batch_report.h"
#include "exchange/exchange_trust.h"
#include "exchange/sha256.h"

#include <memory>

namespace talven {

namespace {

using ExecuteLine = std::function<void(const std::string& line)>;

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

// Every line is read before the first one runs: a file that cannot be read whole prints nothing.
void CheckLines(CommandFile& file, BatchRecord& record)
{
    std::string line;
    while (file.ReadLine(line)) {
        record.line = file.LineNumber();
        // The driver takes texts up to their first zero byte: the field would arrive cut short.
        if (line.find('\0') != std::string::npos)
            throw Error(FormatMessage("Строка %d файла команд содержит нулевой байт", std::to_string(record.line)));
    }
    record.line = 0;
    file.Rewind();
}

void RunLines(ProgramState& state, CommandFile& file, const ExecuteLine& execute, BatchRecord& record)
{
    std::string line;
    while (file.ReadLine(line)) {
        record.line = file.LineNumber();
        execute(line);
        ++record.lines;
        if (state.BatchStop)
            return;
    }
    record.line = 0;
}

// The batch from its open CommandFile to the closing of the session; what it did goes into record.
void RunBatch(ProgramState& state, const std::string& folder, std::unique_ptr<CommandFile> file,
              const ExecuteLine& execute, const BatchOptions& options, BatchRecord& record)
{
    CheckExchangeTrust(folder, state.FlagFilePath, file->File(), options.writerAccount);
    // A file still being rewritten is no batch yet: taken at the next tick.
    if (!file->Load(options.encoding))
        return;
    record.commandFileHash = Sha256Hex(file->Bytes());
    CheckLines(*file, record);
    RunLines(state, *file, execute, record);
    file.reset();
    if (!state.PrinterDriver.Empty())
        state.PrinterDriver.Call("CloseFP");

    record.printerError = state.PrinterError;
    if (state.BatchStop) {
        record.status = BatchStatus::Stopped;
        record.message = state.StopMessage;
    } else {
        record.status = state.FlagFileClaimed ? BatchStatus::Printed : BatchStatus::NotRun;
    }
}

// A batch that claimed nothing would do the same again while its two files stay as they were.
void RememberUnclaimed(ProgramState& state, const BatchFiles& files, bool failed)
{
    state.LastUnclaimed = state.FlagFileClaimed ? std::nullopt : std::optional(UnclaimedBatch{files, failed});
}

} // namespace

void PollExchangeFolder(ProgramState& state, const std::string& folderText, const ExecuteLine& executeCommandLine,
                        const BatchOptions& options)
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
    const BatchFiles files{IdentifyFile(state.FlagFilePath), IdentifyFile(state.CommandFilePath)};
    const bool repeated = state.LastUnclaimed && state.LastUnclaimed->files == files;
    if (repeated && state.LastUnclaimed->failed)
        return;

    const BatchGuard guard(state.BatchRunning);
    // A CommandFile the writer still holds is no batch yet: it is tried again at the next tick.
    auto file = std::make_unique<CommandFile>(state.CommandFilePath);
    const BatchReport report(options, folderText + "/" + ResultFileName, !repeated);
    state.FlagFileClaimed = false;
    state.StopMessage.clear();
    state.PrinterError = 0;
    BatchRecord record;
    record.started = std::time(nullptr);
    try {
        RunBatch(state, folderText, std::move(file), executeCommandLine, options, record);
    } catch (const std::exception& error) {
        // Told to the writer and the history, then on its way to the error box unchanged.
        record.status = BatchStatus::Failed;
        record.message = error.what();
        record.printerError = state.PrinterError;
        RememberUnclaimed(state, files, true);
        report.End(record);
        throw;
    }
    RememberUnclaimed(state, files, false);
    report.End(record);
    if (!state.StopMessage.empty())
        throw Error(state.StopMessage);
}

bool DeleteFlagFile(ProgramState& state)
{
    // A writer may announce its next CommandFile while this batch still runs; deleting that FlagFile
    // would lose the next batch without a trace.
    if (state.BatchRunning && state.FlagFileClaimed)
        return false;
    const bool deleted = RemoveFile(state.FlagFilePath);
    if (!deleted && IsRegularFile(state.FlagFilePath)) {
        // The line did claim the batch; the folder refused. Once it allows, the next tick runs it.
        state.FlagFileClaimed = state.BatchRunning;
        throw Error(FormatMessage("Не удалось удалить файл %s", state.FlagFilePath));
    }
    state.FlagFileClaimed = state.BatchRunning;
    return deleted;
}

bool FlagFileUnclaimed(const ProgramState& state)
{
    return !(state.BatchRunning && state.FlagFileClaimed) && IsRegularFile(state.FlagFilePath);
}

} // namespace talven
