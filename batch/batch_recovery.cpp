#include "batch/batch_recovery.h"

#include "base/error.h"
#include "base/file_system.h"
#include "base/message_text.h"
#include "base/path_separator.h"
#include "batch/batch_history.h"
#include "batch/batch_report.h"
#include "batch/durable_file.h"
#include "batch/iso_time.h"
#include "batch/sha256.h"

#include <filesystem>
#include <vector>

namespace talven {

namespace {

constexpr const char* InterruptedMessage = "Пакет прерван: TALVEN был остановлен до конца пакета";
// No batch runs a larger CommandFile: one this large is another file.
constexpr std::uint64_t MaxCommandFileBytes = 16 * 1024 * 1024;
constexpr std::size_t FinishedField = 0;
constexpr std::size_t StartedField = 10;

// Whether the history line tells this outcome: every field the same, the two times the same
// moments (the time zone may have changed since the line was written).
bool Tells(const std::string& line, const BatchRecord& record)
{
    // As the history wrote it: a long message cut to the line's bound.
    std::string expected = BoundedHistoryLine(record);
    expected.pop_back();
    const std::vector<std::string_view> fields = HistoryFields(line);
    const std::vector<std::string_view> expectedFields = HistoryFields(expected);
    if (fields.size() != expectedFields.size())
        return false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i != FinishedField && i != StartedField && fields[i] != expectedFields[i])
            return false;
    }
    return ParseIsoTime(fields[FinishedField]) == record.finished && ParseIsoTime(fields[StartedField]) == record.started;
}

// A history that cannot be read cannot be appended to either: telling the outcome names that failure.
bool AlreadyInHistory(const AnswerOptions& options, const BatchRecord& record)
{
    if (options.historyPath.empty())
        return false;
    std::vector<std::string> lines;
    try {
        lines = ReadHistory(options.historyPath);
    } catch (const std::exception&) {
        return false;
    }
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (Tells(*line, record))
            return true;
    }
    return false;
}

// Whether the CommandFile in the folder is still the batch's: once the writer has written its next
// one, a result there would pass for that one's.
bool HoldsCommandFile(const std::string& path, const std::string& hash)
{
    if (hash.empty() || !IsRegularFile(path))
        return false;
    ReadLockedFile file(path);
    if (file.Size() > MaxCommandFileBytes)
        return false;
    std::string bytes(static_cast<std::size_t>(file.Size()), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t count = file.Read(bytes.data() + done, bytes.size() - done);
        if (count == 0)
            break;
        done += count;
    }
    bytes.resize(done);
    return Sha256Hex(bytes) == hash;
}

// Asks the driver, where one was given, whether the document in doubt closed.
void SettleDocumentInDoubt(JournalledBatch& batch, const RecoveryContext& context)
{
    BatchRecord& record = batch.record;
    if (!record.documentInDoubt || !context.documentClosed)
        return;
    const std::optional<bool> closed = context.documentClosed(batch);
    if (!closed)
        return;
    record.documentInDoubt = false;
    if (*closed) {
        ++record.documents;
        record.documentOpen = false;
    }
}

std::string CutMessage(const BatchRecord& record, const std::string& cause)
{
    const std::string message = cause.empty() ? InterruptedMessage : cause;
    if (!record.documentInDoubt)
        return message;
    return MessageWithFullStop(message) +
           FormatMessage(" Закрыл ли принтер документ строки %s, неизвестно", std::to_string(record.line));
}

std::string UserMessage(const BatchRecord& record)
{
    return MessageWithFullStop(record.message) + FormatMessage(" Закрыто документов: %s", std::to_string(record.documents)) +
           (record.documentOpen && !record.documentInDoubt ? ", документ оставлен открытым" : "") +
           ". Проверьте ленту кассы, прежде чем отправлять пакет снова.";
}

} // namespace

void MarkInterrupted(BatchRecord& record, const std::string& cause)
{
    record.status = BatchStatus::Interrupted;
    record.message = CutMessage(record, cause);
    record.lines = record.line > 0 ? record.line - 1 : 0;
}

RecoveredBatch RecoverBatch(const AnswerOptions& options, const RecoveryContext& context)
{
    if (options.journalPath.empty())
        return {};
    std::optional<JournalledBatch> batch = ReadBatchJournal(options.journalPath);
    if (!batch) {
        ClearBatchJournal(options.journalPath);
        return {};
    }
    // A kill during the result file's write left its temporary file: this is the batch it belongs to.
    const bool resultCut = RemoveLeftoverResultFiles(batch->folder);
    const std::string flagFile = batch->folder + PathSeparator + FlagFileName;
    BatchRecord& record = batch->record;
    // Once the batch's end is recorded, its result file is written at most once: again only when the
    // write was cut before its rename. One that was given may have been read and removed by now.
    bool resultDue = resultCut;
    if (!batch->ended) {
        // Killed between the journal's record and the deletion: the claim never happened, and the
        // batch will run at the next tick.
        if (batch->flagFile && IdentifyFile(flagFile) == batch->flagFile) {
            ClearBatchJournal(options.journalPath);
            return {};
        }
        SettleDocumentInDoubt(*batch, context);
        MarkInterrupted(record, context.cause);
        record.finished = std::time(nullptr);
        BatchJournal(options.journalPath).Ended(record);
        resultDue = true;
    }
    if (AlreadyInHistory(options, record)) {
        ClearBatchJournal(options.journalPath);
        return {true, {}};
    }
    std::vector<std::string> failures;
    std::string resultPath;
    unsigned resultMode = 0600;
    const std::string commandFile = batch->folder + PathSeparator + CommandFileName;
    // A FlagFile there now announces the writer's next batch: this result would pass for its.
    if (options.writeResultFile && resultDue && !IsRegularFile(flagFile)) {
        try {
            if (HoldsCommandFile(commandFile, record.commandFileHash)) {
                resultPath = batch->folder + PathSeparator + ResultFileName;
                resultMode = ReadBitsOf(commandFile);
            }
        } catch (const std::exception& error) {
            failures.emplace_back(error.what());
        }
    }
    const std::vector<std::string> told = TellOutcome(options, record, resultPath, resultMode);
    failures.insert(failures.end(), told.begin(), told.end());
    ClearBatchJournal(options.journalPath);

    std::string message = record.status == BatchStatus::Interrupted ? UserMessage(record) : std::string();
    for (const std::string& failure : failures)
        message.append(message.empty() ? "" : "\n").append(OutcomeNotWrittenMessage(record, failure));
    return {true, message};
}

std::string RecoverJournalledBatch(const AnswerOptions& options)
{
    return RecoverBatch(options, {}).message;
}

bool RemoveLeftoverResultFiles(const std::string& folder)
{
    bool removed = false;
    std::error_code error;
    const std::filesystem::path path(std::u8string(folder.begin(), folder.end()));
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
        const std::u8string name = entry.path().filename().u8string();
        if (IsTemporaryOf(std::string(name.begin(), name.end()), ResultFileName) && entry.is_regular_file(error))
            removed = std::filesystem::remove(entry.path(), error) || removed;
    }
    return removed;
}

} // namespace talven
