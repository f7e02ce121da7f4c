#include "exchange/poller.h"

#include "base/error.h"
#include "base/message_text.h"
#include "base/path_separator.h"
#include "batch/batch_journal.h"
#include "batch/batch_report.h"
#include "batch/sha256.h"
#include "exchange/command_record.h"
#include "exchange/exchange_trust.h"

#include <memory>

namespace talven {

namespace {

using ExecuteLine = std::function<void(const std::string& line)>;

constexpr const char* IdCommand = "ID";
constexpr const char* SessionEndMessage = "Пакет прерван: сеанс пользователя завершается";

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

// What the running batch did, told to its record and to the journal as it happens.
class BatchProgress : public BatchEvents {
public:
    BatchProgress(ProgramState& state, BatchRecord& record, const BatchOptions& options, std::string folder,
                  std::optional<FileIdentity> flagFile)
        : state_(state), record_(record), options_(options), folder_(std::move(folder)), flagFile_(flagFile)
    {
        state_.Events = this;
    }
    ~BatchProgress() override { state_.Events = nullptr; }
    BatchProgress(const BatchProgress&) = delete;
    BatchProgress& operator=(const BatchProgress&) = delete;

    void Claiming() override
    {
        if (options_.journalPath.empty())
            return;
        journal_ = std::make_unique<BatchJournal>(options_.journalPath);
        journal_->Claiming(record_, folder_, flagFile_);
    }
    void DocumentOpened() override
    {
        record_.documentOpen = true;
        Journal([&] { journal_->DocumentOpened(record_.line); });
    }
    void DocumentClosed() override
    {
        record_.documentOpen = false;
        ++record_.documents;
        Journal([&] { journal_->DocumentClosed(record_.line); });
    }
    void Ended()
    {
        Journal([&] { journal_->Ended(record_); });
    }
    void Told()
    {
        Journal([&] { journal_->Told(); });
    }
    // What the journal could not take once the batch was claimed: told with the outcome.
    const std::vector<std::string>& Failures() const { return failures_; }

private:
    // Once the printer is at work, a journal that fails stops nothing: the receipt must not be cut
    // short for its record. The failure is told with the outcome.
    template <typename Write>
    void Journal(Write&& write)
    {
        if (!journal_)
            return;
        try {
            write();
        } catch (const std::exception& error) {
            if (failures_.empty())
                failures_.emplace_back(error.what());
        }
    }

    ProgramState& state_;
    BatchRecord& record_;
    const BatchOptions& options_;
    std::string folder_;
    std::optional<FileIdentity> flagFile_;
    std::unique_ptr<BatchJournal> journal_;
    std::vector<std::string> failures_;
};

// Reads the next line; the record names the line being read, also when reading it fails.
bool ReadNextLine(CommandFile& file, std::string& line, BatchRecord& record)
{
    record.line = file.LineNumber() + 1;
    if (!file.ReadLine(line))
        return false;
    record.line = file.LineNumber();
    return true;
}

// Every line is read, split and its fields converted before the first one runs: a file with an
// error of its own prints nothing. Gives the number of the last line to run: empty lines after the
// last command (a line end too many) are the end of the file, not a failing line.
std::size_t CheckLines(CommandFile& file, const BatchOptions& options, BatchRecord& record)
{
    std::string line;
    std::size_t lastNonEmpty = 0;
    std::size_t firstEmpty = 0; // the first empty line since the last command; 0 when none
    bool commandAfterEmpty = false;
    while (ReadNextLine(file, line, record)) {
        // The driver takes texts up to their first zero byte: the field would arrive cut short.
        if (line.find('\0') != std::string::npos)
            throw Error(FormatMessage("Строка %d файла команд содержит нулевой байт", std::to_string(record.line)));
        if (line.empty()) {
            firstEmpty = firstEmpty == 0 ? record.line : firstEmpty;
            continue;
        }
        if ((commandAfterEmpty = firstEmpty != 0))
            break;
        lastNonEmpty = record.line;
        if (options.checkCommandLine)
            options.checkCommandLine(line);
        const CommandRecord fields(line);
        if (record.id.empty() && fields.Field(0) == IdCommand && fields.Count() > 1)
            record.id = OneLine(fields.Field(1));
    }
    // An empty line before a command, or in a file of empty lines only, fails as it runs would.
    if (firstEmpty != 0 && (lastNonEmpty == 0 || commandAfterEmpty)) {
        record.line = firstEmpty;
        CommandRecord("").Field(0);
    }
    record.line = 0;
    file.Rewind();
    return lastNonEmpty;
}

void RunLines(ProgramState& state, CommandFile& file, std::size_t last, const ExecuteLine& execute,
              BatchRecord& record)
{
    std::string line;
    while (ReadNextLine(file, line, record) && record.line <= last) {
        execute(line);
        ++record.lines;
        if (state.BatchStop)
            return;
        if (state.EndRequested) {
            record.status = BatchStatus::Interrupted;
            record.message = SessionEndMessage;
            return;
        }
    }
    record.line = 0;
}

// The batch from its open CommandFile to the closing of the session; what it did goes into record.
// False when the file changed while it was read: nothing ran, nothing was claimed.
bool RunBatch(ProgramState& state, const std::string& folder, std::unique_ptr<CommandFile> file,
              const ExecuteLine& execute, const BatchOptions& options, BatchRecord& record)
{
    record.line = 1; // a file that cannot be taken up fails before its first line
    CheckExchangeTrust(folder, state.FlagFilePath, file->File(), options.writerAccount, options.writerGroup);
    // A file still being rewritten is no batch yet: taken at the next tick.
    if (!file->Load(options.encoding))
        return false;
    record.commandFileHash = Sha256Hex(file->Bytes());
    const std::size_t last = CheckLines(*file, options, record);
    RunLines(state, *file, last, execute, record);
    file.reset();
    // A failure while the session closes belongs to the batch's last line.
    const std::size_t lastLine = record.line;
    record.line = record.lines;
    if (!state.PrinterDriver.Empty())
        state.PrinterDriver.Call("CloseFP");
    record.line = lastLine;

    record.printerError = state.PrinterError;
    if (record.status == BatchStatus::Interrupted)
        return true;
    if (state.BatchStop) {
        record.status = BatchStatus::Stopped;
        record.message = state.StopMessage;
    } else {
        record.status = state.FlagFileClaimed ? BatchStatus::Printed : BatchStatus::NotRun;
    }
    return true;
}

// A batch that claimed nothing would do the same again while its two files stay as they were.
void RememberUnclaimed(ProgramState& state, const BatchFiles& files, bool failed)
{
    state.LastUnclaimed = state.FlagFileClaimed ? std::nullopt : std::optional(UnclaimedBatch{files, failed});
}

// Whether to tell the outcome. One that repeats the last told for the same two files (a FlagFile
// that cannot be deleted fails the same way at every tick) is told again only at its 10th, 100th,
// 1000th... repeat, with the count, so that the history keeps its other batches.
bool ToTell(ProgramState& state, const BatchFiles& files, BatchRecord& record)
{
    const std::string key = OutcomeKey(record);
    if (!state.LastTold || state.LastTold->files != files || state.LastTold->outcome != key) {
        state.LastTold = ToldBatch{files, key, 0};
        return true;
    }
    std::size_t repeats = ++state.LastTold->repeats;
    while (repeats >= 10 && repeats % 10 == 0)
        repeats /= 10;
    if (state.LastTold->repeats < 10 || repeats != 1)
        return false;
    record.message += FormatMessage(" (повторилось %s раз)", std::to_string(state.LastTold->repeats));
    return true;
}

// Tells the outcome. Gives the batch's error with every place the outcome could not be written to
// named after it, never in its place.
std::string EndBatch(ProgramState& state, const BatchReport& report, BatchProgress& progress,
                     const BatchFiles& files, BatchRecord& record, std::string message)
{
    record.finished = std::time(nullptr);
    progress.Ended();
    std::vector<std::string> failures = ToTell(state, files, record) ? report.End(record) : std::vector<std::string>();
    progress.Told();
    failures.insert(failures.end(), progress.Failures().begin(), progress.Failures().end());
    for (const std::string& failure : failures)
        message.append(message.empty() ? "" : "\n").append(OutcomeNotWrittenMessage(record, failure));
    return message;
}

} // namespace

void PollExchangeFolder(ProgramState& state, const std::string& folderText, const ExecuteLine& executeCommandLine,
                        const BatchOptions& options)
{
    // The running batch's lines still rely on the paths and BatchStop as its own poll left them.
    if (state.BatchRunning)
        return;

    state.FlagFilePath = folderText + PathSeparator + FlagFileName;
    state.CommandFilePath = folderText + PathSeparator + CommandFileName;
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
    // The result of the same two files told last still stands until this batch's differs.
    const bool toldBefore = state.LastTold && state.LastTold->files == files;
    const BatchReport report(options, folderText + PathSeparator + ResultFileName, !repeated, toldBefore,
                             ReadBitsOf(state.CommandFilePath));
    state.FlagFileClaimed = false;
    state.StopMessage.clear();
    state.PrinterError = 0;
    BatchRecord record;
    record.started = std::time(nullptr);
    BatchProgress progress(state, record, options, folderText, files.flagFile);
    try {
        if (!RunBatch(state, folderText, std::move(file), executeCommandLine, options, record))
            return;
    } catch (const std::exception& error) {
        // Told to the writer and the history, then on its way to the error box unchanged.
        record.status = BatchStatus::Failed;
        record.message = error.what();
        record.printerError = state.PrinterError != 0 ? state.PrinterError : PrinterErrorInMessage(record.message);
        RememberUnclaimed(state, files, true);
        const std::string message = EndBatch(state, report, progress, files, record, error.what());
        if (message == error.what())
            throw;
        throw Error(message);
    }
    RememberUnclaimed(state, files, false);
    if (std::string message = EndBatch(state, report, progress, files, record, state.StopMessage); !message.empty())
        throw Error(message);
}

bool DeleteFlagFile(ProgramState& state)
{
    // A writer may announce its next CommandFile while this batch still runs; deleting that FlagFile
    // would lose the next batch without a trace.
    if (state.BatchRunning && state.FlagFileClaimed)
        return false;
    // The journal knows of the claim before it happens: no claimed batch can be missing from it.
    if (state.BatchRunning && state.Events)
        state.Events->Claiming();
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
