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
#include <string_view>

namespace talven {

namespace {

using ExecuteLine = std::function<void(const std::string& line)>;

constexpr std::string_view IdLineStart = "ID;";
constexpr std::size_t MaxBatchIdCharacters = 128;
constexpr const char* SessionEndMessage = "Пакет прерван: сеанс пользователя завершается";
constexpr const char* ClaimedByAnotherMessage =
    "Пакет взяла другая программа: файл %s удалён не этим TALVEN, и этот TALVEN пакет не выполнял. "
    "Каталог обмена должен обслуживать только один TALVEN";
constexpr const char* AnnouncementChangedMessage =
    "Пакет изменился, пока TALVEN его читал: файл %s будет прочитан заново";

// Marks the batch as running for as long as it lasts, whichever way it ends; what the claim needs to
// know of the batch lasts as long.
class BatchGuard {
public:
    explicit BatchGuard(ProgramState& state) : state_(state) { state_.BatchRunning = true; }
    ~BatchGuard()
    {
        state_.BatchRunning = false;
        state_.Announcement.reset();
        state_.ResultToRemove.clear();
    }
    BatchGuard(const BatchGuard&) = delete;
    BatchGuard& operator=(const BatchGuard&) = delete;

private:
    ProgramState& state_;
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
    void DocumentOpening() override
    {
        // The receipt's first item is the one that begins it; a cut during its call leaves a
        // receipt that may hold it.
        if (!record_.documentOpen)
            Journal([&] { journal_->DocumentOpened(record_.line); });
    }
    void DocumentOpened() override { record_.documentOpen = true; }
    void DocumentClosing() override
    {
        closedJustNow_ = false;
        Journal([&] { journal_->DocumentClosing(record_.line); });
    }
    void DocumentClosed() override
    {
        openBeforeClosing_ = record_.documentOpen;
        record_.documentOpen = false;
        ++record_.documents;
        closedJustNow_ = true;
        Journal([&] { journal_->DocumentClosed(record_.line); });
    }
    void DocumentNotClosed() override
    {
        // Refused by its code after the call returned: the document is not closed after all.
        if (closedJustNow_) {
            --record_.documents;
            record_.documentOpen = openBeforeClosing_;
        }
        closedJustNow_ = false;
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
    bool closedJustNow_ = false;     // the last closing call returned
    bool openBeforeClosing_ = false; // whether its document had been open before it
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

// "ID;" and a text: the writer's name for the batch. "ID" alone, or "ID;" with nothing after, names none.
bool IsIdLine(const std::string& line)
{
    return line.size() > IdLineStart.size() && line.starts_with(IdLineStart);
}

// What keeps an id from being the batch's name as written, in the history, Check.out and the
// writer's look-ups: nothing when it can be. The line is UTF-8.
const char* IdFault(std::string_view id)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const auto byte = static_cast<unsigned char>(id[i]);
        const bool c1 = byte == 0xC2 && i + 1 < id.size() && static_cast<unsigned char>(id[i + 1]) < 0xA0;
        if (byte < 0x20 || byte == 0x7F || c1)
            return "Строка %d файла команд: идентификатор пакета (ID) содержит управляющий символ";
        if ((byte & 0xC0) != 0x80)
            ++characters;
    }
    if (characters > MaxBatchIdCharacters)
        return "Строка %d файла команд: идентификатор пакета (ID) длиннее 128 символов";
    return nullptr;
}

// The batch's id from its first ID line, after a line of the file failed: the writer asks for its
// batch by that id whatever line is bad. A line that cannot be read is skipped here: the batch
// already fails with the first error, and the lines after it may still name the batch.
std::string FirstBatchId(CommandFile& file)
{
    file.Rewind();
    std::string line;
    for (;;) {
        try {
            if (!file.ReadLine(line))
                return {};
        } catch (const Error&) {
            continue;
        }
        if (IsIdLine(line)) {
            const std::string_view id = std::string_view(line).substr(IdLineStart.size());
            return IdFault(id) ? std::string() : std::string(id);
        }
    }
}

// Every line is read and checked before the first one runs: a file with an error of its own prints
// nothing. Gives the number of the last line to run: empty lines after the last command (a line end
// too many) are the end of the file, not a failing line.
std::size_t CheckEveryLine(CommandFile& file, const BatchOptions& options, BatchRecord& record)
{
    const std::unique_ptr<CommandFileCheck> check = options.checkCommandFile ? options.checkCommandFile() : nullptr;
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
        if (IsIdLine(line)) {
            // The id as the writer wrote it, every ";" of it kept.
            const std::string_view id = std::string_view(line).substr(IdLineStart.size());
            if (const char* fault = IdFault(id))
                throw Error(FormatMessage(fault, std::to_string(record.line)));
            if (record.id.empty())
                record.id = id;
        }
        if (check && !check->CheckLine(record.line, line))
            record.ignoredLines.push_back(record.line);
    }
    // An empty line before a command, or in a file of empty lines only, fails as it runs would.
    if (firstEmpty != 0 && (lastNonEmpty == 0 || commandAfterEmpty)) {
        record.line = firstEmpty;
        CommandRecord("").Field(0);
    }
    // What only the whole file tells belongs to its last line.
    record.line = lastNonEmpty;
    if (check)
        check->CheckEnd();
    record.line = 0;
    file.Rewind();
    return lastNonEmpty;
}

std::size_t CheckLines(CommandFile& file, const BatchOptions& options, BatchRecord& record)
{
    try {
        return CheckEveryLine(file, options, record);
    } catch (const Error&) {
        const std::size_t failed = record.line;
        record.id = FirstBatchId(file);
        record.line = failed;
        throw;
    }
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
bool RunBatch(ProgramState& state, std::unique_ptr<CommandFile> file, const ExecuteLine& execute,
              const BatchOptions& options, BatchRecord& record)
{
    record.line = 1; // a file that cannot be taken up fails before its first line
    std::size_t last = 0;
    try {
        // A file still being rewritten is no batch yet: taken at the next tick.
        if (!file->Load(options.encoding))
            return false;
        record.commandFileHash = Sha256Hex(file->Bytes());
        last = CheckLines(*file, options, record);
    } catch (const std::exception&) {
        // A refused file is answered as a batch whose bad line claimed it: the writer, told, goes on to
        // write its next CommandFile, which must not be taken up under this announcement.
        DeleteFlagFile(state);
        throw;
    }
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

// A batch that claimed nothing would do the same again while its two files stay as they were. One
// whose FlagFile could not be deleted is tried at every tick: it runs once the deletion succeeds.
void RememberUnclaimed(ProgramState& state, const BatchFiles& files, const BatchRecord& record)
{
    const bool triedAgain = state.FlagFileClaimed || record.status == BatchStatus::Unclaimed;
    state.LastUnclaimed =
        triedAgain ? std::nullopt : std::optional(UnclaimedBatch{files, record.status == BatchStatus::Failed});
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

// A refusal of the trust check is no batch of the writer's: nothing in the folder is touched, no
// Check.out removed or written. It is told (the box, standard error, the system log, the history)
// once for the two files as they stand, however many ticks look at them again. A refusal in the same
// words for other files counts as a repeat of it (told at the 10th, 100th... with the count), so that
// files planted by the thousand cannot push the writer's batches out of the history.
void TellRefusal(ProgramState& state, const BatchFiles& files, const BatchOptions& options, const std::string& refusal)
{
    BatchRecord record;
    record.status = BatchStatus::Failed;
    record.line = 1;
    record.message = refusal;
    record.started = record.finished = std::time(nullptr);
    const std::string key = OutcomeKey(record);
    if (state.LastRefused && state.LastRefused->files == files && state.LastRefused->outcome == key)
        return;
    state.LastRefused = ToldBatch{files, key, 0};
    if (!ToTell(state, BatchFiles{}, record))
        return;
    std::string message = record.message;
    for (const std::string& failure : BatchReport(options, "", true, true).End(record))
        message.append("\n").append(OutcomeNotWrittenMessage(record, failure));
    throw Error(message);
}

// The CommandFile opened, with both exchange files found trustworthy; nothing when the trust check
// refused them. Refused files are looked at again at every tick: a writer's "ln tmp beg-prn.fl;
// rm tmp" passes once the second name is gone. A CommandFile that cannot be opened for another
// reason (the writer still holds it) is no batch yet: its error leaves to the caller.
std::unique_ptr<CommandFile> OpenTrusted(ProgramState& state, const std::string& folder, const BatchFiles& files,
                                         const BatchOptions& options)
{
    std::unique_ptr<CommandFile> file;
    try {
        file = std::make_unique<CommandFile>(state.CommandFilePath);
        CheckExchangeTrust(folder, state.FlagFilePath, file->File(), options.writerAccount, options.writerGroup);
    } catch (const Error& refusal) {
        if (!file && refusal.what() != LinkRefusedMessage(state.CommandFilePath))
            throw;
        TellRefusal(state, files, options, refusal.what());
        return nullptr;
    }
    return file;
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

    const BatchGuard guard(state);
    std::unique_ptr<CommandFile> file = OpenTrusted(state, folderText, files, options);
    if (!file)
        return;
    // The result of the same two files told last still stands until this batch's differs. The one
    // before goes when this batch claims its FlagFile, not before: a batch that another program
    // claims leaves that program's answer alone.
    const bool toldBefore = state.LastTold && state.LastTold->files == files;
    const std::string resultPath = folderText + PathSeparator + ResultFileName;
    const BatchReport report(options, resultPath, !repeated, true, ReadBitsOf(state.CommandFilePath));
    state.ResultToRemove = options.writeResultFile && !repeated && !toldBefore ? resultPath : std::string();
    state.Announcement = files;
    state.FlagFileClaimed = false;
    state.StopMessage.clear();
    state.PrinterError = 0;
    BatchRecord record;
    record.started = std::time(nullptr);
    BatchProgress progress(state, record, options, folderText, files.flagFile);
    try {
        if (!RunBatch(state, std::move(file), executeCommandLine, options, record))
            return;
    } catch (const ClaimedByAnother&) {
        // Nothing to tell but to the user: a claim journalled just before the FlagFile went is no
        // batch of this TALVEN's.
        progress.Told();
        throw;
    } catch (const AnnouncementChanged&) {
        return; // nothing was claimed or printed; the next tick reads what is announced now
    } catch (const std::exception& error) {
        // Told to the writer and the history, then on its way to the error box unchanged.
        record.status = dynamic_cast<const FlagFileNotDeleted*>(&error) ? BatchStatus::Unclaimed : BatchStatus::Failed;
        record.message = error.what();
        record.printerError = state.PrinterError != 0 ? state.PrinterError : PrinterErrorInMessage(record.message);
        RememberUnclaimed(state, files, record);
        const std::string message = EndBatch(state, report, progress, files, record, error.what());
        if (message == error.what())
            throw;
        throw Error(message);
    }
    RememberUnclaimed(state, files, record);
    if (std::string message = EndBatch(state, report, progress, files, record, state.StopMessage); !message.empty())
        throw Error(message);
}

bool DeleteFlagFile(ProgramState& state)
{
    // A writer may announce its next CommandFile while this batch still runs; deleting that FlagFile
    // would lose the next batch without a trace.
    if (state.BatchRunning && state.FlagFileClaimed)
        return false;
    const bool claiming = state.BatchRunning;
    if (claiming) {
        const std::optional<FileIdentity> flagFile = IdentifyFile(state.FlagFilePath);
        if (!flagFile)
            throw ClaimedByAnother(FormatMessage(ClaimedByAnotherMessage, state.FlagFilePath));
        // The copy being run must be of what is announced: another program may have run this batch
        // and the writer announced its next one (a FlagFile of a reused inode among them) meanwhile.
        if (state.Announcement && BatchFiles{flagFile, IdentifyFile(state.CommandFilePath)} != *state.Announcement)
            throw AnnouncementChanged(FormatMessage(AnnouncementChangedMessage, state.CommandFilePath));
    }
    // The journal knows of the claim before it happens: no claimed batch can be missing from it.
    if (claiming && state.Events)
        state.Events->Claiming();
    if (!RemoveFile(state.FlagFilePath)) {
        if (IsRegularFile(state.FlagFilePath))
            throw FlagFileNotDeleted(FormatMessage("Не удалось удалить файл %s", state.FlagFilePath));
        if (claiming)
            throw ClaimedByAnother(FormatMessage(ClaimedByAnotherMessage, state.FlagFilePath));
        return false;
    }
    state.FlagFileClaimed = claiming;
    if (claiming && !state.ResultToRemove.empty())
        RemoveFile(state.ResultToRemove); // the writer must not take the last batch's result for this one's
    return true;
}

bool FlagFileUnclaimed(const ProgramState& state)
{
    return state.BatchRunning ? !state.FlagFileClaimed : IsRegularFile(state.FlagFilePath);
}

} // namespace talven
