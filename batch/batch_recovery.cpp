#include "batch/batch_recovery.h"

#include "base/error.h"
#include "base/file_system.h"
#include "base/message_text.h"
#include "base/path_separator.h"
#include "batch/batch_history.h"
#include "batch/batch_journal.h"
#include "batch/batch_report.h"
#include "batch/durable_file.h"

#include <algorithm>
#include <filesystem>

namespace talven {

namespace {

constexpr const char* InterruptedMessage = "Пакет прерван: TALVEN был остановлен до конца пакета";

bool AlreadyInHistory(const AnswerOptions& options, const BatchRecord& record)
{
    if (options.historyPath.empty())
        return false;
    const std::vector<std::string> lines = ReadHistory(options.historyPath);
    std::string line = HistoryLine(record);
    line.pop_back();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string UserMessage(const BatchRecord& record)
{
    return MessageWithFullStop(record.message) + FormatMessage(" Закрыто документов: %s", std::to_string(record.documents)) +
           (record.documentOpen ? ", документ оставлен открытым" : "") +
           ". Проверьте ленту кассы, прежде чем отправлять пакет снова.";
}

} // namespace

std::string RecoverJournalledBatch(const AnswerOptions& options)
{
    if (options.journalPath.empty())
        return {};
    std::optional<JournalledBatch> batch = ReadBatchJournal(options.journalPath);
    if (!batch) {
        ClearBatchJournal(options.journalPath);
        return {};
    }
    // A kill during the result file's write left its temporary file: this is the batch it belongs to.
    RemoveLeftoverResultFiles(batch->folder);
    const std::string flagFile = batch->folder + PathSeparator + FlagFileName;
    BatchRecord& record = batch->record;
    if (!batch->ended) {
        // Killed between the journal's record and the deletion: the claim never happened, and the
        // batch will run at the next tick.
        if (batch->flagFile && IdentifyFile(flagFile) == batch->flagFile) {
            ClearBatchJournal(options.journalPath);
            return {};
        }
        record.status = BatchStatus::Interrupted;
        record.message = InterruptedMessage;
        record.lines = record.line > 0 ? record.line - 1 : 0;
        record.finished = std::time(nullptr);
    } else if (AlreadyInHistory(options, record)) {
        ClearBatchJournal(options.journalPath);
        return {};
    }
    std::string resultPath;
    unsigned resultMode = 0600;
    // A FlagFile there now announces the writer's next batch: this result would pass for its.
    if (options.writeResultFile && !IsRegularFile(flagFile)) {
        resultPath = batch->folder + PathSeparator + ResultFileName;
        resultMode = ReadBitsOf(batch->folder + PathSeparator + CommandFileName);
    }
    const std::vector<std::string> failures = TellOutcome(options, record, resultPath, resultMode);
    ClearBatchJournal(options.journalPath);

    std::string message = record.status == BatchStatus::Interrupted ? UserMessage(record) : std::string();
    for (const std::string& failure : failures)
        message.append(message.empty() ? "" : "\n").append(OutcomeNotWrittenMessage(record, failure));
    return message;
}

void RemoveLeftoverResultFiles(const std::string& folder)
{
    std::error_code error;
    const std::filesystem::path path(std::u8string(folder.begin(), folder.end()));
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
        const std::u8string name = entry.path().filename().u8string();
        if (IsTemporaryOf(std::string(name.begin(), name.end()), ResultFileName) && entry.is_regular_file(error))
            std::filesystem::remove(entry.path(), error);
    }
}

} // namespace talven
