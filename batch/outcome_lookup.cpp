#include "batch/outcome_lookup.h"

#include "base/file_system.h"
#include "base/path_separator.h"
#include "base/text.h"
#include "batch/answer_options.h"
#include "batch/batch_history.h"
#include "batch/batch_journal.h"
#include "batch/batch_recovery.h"
#include "batch/iso_time.h"

#include <algorithm>
#include <cstdio>

namespace talven {

namespace {


// Indices into OutcomeKeys.
constexpr std::size_t StatusKey = 0;
constexpr std::size_t FinishedKey = 5;

// For each of OutcomeKeys, its history column.
constexpr std::array<std::size_t, OutcomeKeys.size()> ColumnOfKey = {
    history_column::Status,   history_column::Line,        history_column::Message, history_column::PrinterError,
    history_column::Started,  history_column::Finished,    history_column::CommandFile, history_column::Lines,
    history_column::Documents, history_column::OpenDocument, history_column::Id};

// The keys whose values are counts or codes.
bool IsNumberKey(std::size_t key)
{
    const std::size_t column = ColumnOfKey[key];
    return column == history_column::Line || column == history_column::Lines ||
           column == history_column::PrinterError || column == history_column::Documents;
}

Outcome OutcomeOfHistoryLine(std::string_view line)
{
    const std::vector<std::string_view> fields = HistoryFields(line);
    Outcome outcome;
    for (std::size_t key = 0; key < OutcomeKeys.size(); ++key)
        if (ColumnOfKey[key] < fields.size())
            outcome.values[key] = std::string(fields[ColumnOfKey[key]]);
    return outcome;
}

// The record's outcome as its history line tells it.
Outcome OutcomeOfRecord(const BatchRecord& record)
{
    std::string line = BoundedHistoryLine(record);
    line.pop_back();
    return OutcomeOfHistoryLine(line);
}

// The journal's batch that the flag file's deletion claimed; nothing when the journal holds none.
// A claim recorded while the flag file still stands as it was is none yet: the batch runs at the
// next tick, as the start's recovery has it.
std::optional<JournalledBatch> ClaimedBatch(const std::string& journalPath)
{
    if (journalPath.empty())
        return std::nullopt;
    std::optional<JournalledBatch> batch = ReadBatchJournal(journalPath);
    if (batch && !batch->ended && batch->flagFile &&
        IdentifyFile(batch->folder + PathSeparator + FlagFileName) == batch->flagFile)
        return std::nullopt;
    return batch;
}

// Whether the history line may be the journal's batch: the same command file, id and beginning.
bool IsSameBatch(std::string_view line, const BatchRecord& record)
{
    namespace column = history_column;
    const std::vector<std::string_view> fields = HistoryFields(line);
    return fields.size() >= HistoryColumns && fields[column::CommandFile] == record.commandFileHash &&
           fields[column::Id] == OneLine(record.id) && ParseIsoTime(fields[column::Started]) == record.started;
}

bool IsSameClaim(const JournalledBatch& a, const JournalledBatch& b)
{
    return a.record.started == b.record.started && a.record.commandFileHash == b.record.commandFileHash &&
           a.record.id == b.record.id && a.folder == b.folder && a.flagFile == b.flagFile;
}

// The journal's batch as far as it went: an ended one as the history will have it, one without its
// end as running while a TALVEN runs, else as interrupted, as the next start will tell it.
Outcome JournalOutcome(const JournalledBatch& batch, bool running)
{
    if (batch.ended)
        return OutcomeOfRecord(batch.record);
    BatchRecord record = batch.record;
    MarkInterrupted(record, "");
    if (running)
        record.message.clear();
    Outcome outcome = OutcomeOfRecord(record);
    outcome.values[FinishedKey].reset();
    outcome.state = running ? OutcomeState::Running : OutcomeState::Interrupted;
    if (running)
        outcome.values[StatusKey] = "running";
    return outcome;
}

// The answer of the journal's batch without its end, where the history line (one of the same file,
// id and second) may be it: given by a start (interrupted: one that came since the journal was read,
// or one that a kill cut before it emptied the journal), or by the batch's own end since the journal
// was read, which has let the claim go or holds its end now. Nothing while the claim is still
// unanswered: the line is an earlier batch's.
std::optional<Outcome> AnswerSince(std::string_view line, const JournalledBatch& batch, const std::string& journalPath)
{
    if (!IsSameBatch(line, batch.record))
        return std::nullopt;
    if (HistoryFields(line)[history_column::Status] == StatusName(BatchStatus::Interrupted))
        return OutcomeOfHistoryLine(line);
    const std::optional<JournalledBatch> now = ClaimedBatch(journalPath);
    if (!now || !IsSameClaim(*now, batch))
        return OutcomeOfHistoryLine(line);
    if (now->ended)
        return JournalOutcome(*now, false);
    return std::nullopt;
}

bool IsNumber(const std::string& text)
{
    const std::string_view digits = std::string_view(text).substr(text.starts_with('-') ? 1 : 0);
    return !digits.empty() && std::all_of(digits.begin(), digits.end(), IsDigit);
}

// The length of the valid UTF-8 character at the text's position; 0 for a byte that begins none.
std::size_t Utf8CharacterLength(const std::string& text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    if (first < 0x80)
        return 1;
    const std::size_t length = first >= 0xC2 && first <= 0xDF ? 2 : first >= 0xE0 && first <= 0xEF ? 3
                               : first >= 0xF0 && first <= 0xF4                                  ? 4
                                                                                                  : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
    // No overlong forms, no surrogates, nothing above U+10FFFF.
    const unsigned char second = byte(at + 1);
    if ((first == 0xE0 && second < 0xA0) || (first == 0xED && second > 0x9F) || (first == 0xF0 && second < 0x90) ||
        (first == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

// A JSON text: quotes, backslashes and control characters escaped, a byte that is no UTF-8 given as
// the replacement character, so that the line stays valid JSON whatever a driver's message held.
std::string JsonString(const std::string& text)
{
    std::string json = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        const std::size_t length = Utf8CharacterLength(text, at);
        if (length == 0) {
            json += "\\ufffd";
            ++at;
            continue;
        }
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            json += escaped;
        } else {
            json.append(text, at, length);
        }
        at += length;
    }
    return json + "\"";
}

} // namespace

std::optional<Outcome> FindOutcome(const OutcomeSources& sources, const std::string& idOrHash)
{
    // The journal before the history: a batch that ends meanwhile is in the history once the journal
    // lets it go, never in neither.
    const std::optional<JournalledBatch> batch = ClaimedBatch(sources.journalPath);
    if (batch && AsksForBatch(idOrHash, OneLine(batch->record.id), batch->record.commandFileHash)) {
        if (batch->ended)
            return JournalOutcome(*batch, false);
        const bool running = sources.talvenRuns && sources.talvenRuns();
        const std::optional<std::string> line = FindInHistory(sources.historyPath, idOrHash);
        if (std::optional<Outcome> told = line ? AnswerSince(*line, *batch, sources.journalPath) : std::nullopt)
            return told;
        return JournalOutcome(*batch, running);
    }
    if (const std::optional<std::string> line = FindInHistory(sources.historyPath, idOrHash))
        return OutcomeOfHistoryLine(*line);
    return std::nullopt;
}

std::vector<Outcome> HistoryOutcomes(const OutcomeSources& sources, std::optional<std::time_t> since)
{
    const std::optional<JournalledBatch> batch = ClaimedBatch(sources.journalPath);
    std::optional<Outcome> pending;
    if (batch)
        pending = JournalOutcome(*batch, !batch->ended && sources.talvenRuns && sources.talvenRuns());
    std::string endedLine = batch && batch->ended ? BoundedHistoryLine(batch->record) : std::string();
    if (!endedLine.empty())
        endedLine.pop_back();
    const auto toldSince = [&](const std::optional<std::string>& finished) {
        return !since || (finished && ParseIsoTime(*finished) >= since);
    };
    std::vector<Outcome> outcomes;
    for (const std::string& line : ReadHistory(sources.historyPath)) {
        if (batch && batch->ended && line == endedLine) {
            pending.reset();
        } else if (batch && !batch->ended && pending && pending->state != OutcomeState::Told) {
            // Told by this line, or ended since, when the journal has its end.
            if (std::optional<Outcome> told = AnswerSince(line, *batch, sources.journalPath))
                pending = told->values == OutcomeOfHistoryLine(line).values ? std::nullopt : told;
        }
        Outcome outcome = OutcomeOfHistoryLine(line);
        if (toldSince(outcome.values[FinishedKey]))
            outcomes.push_back(std::move(outcome));
    }
    if (pending && (pending->state != OutcomeState::Told || toldSince(pending->values[FinishedKey])))
        outcomes.push_back(std::move(*pending));
    return outcomes;
}

std::string OutcomeText(const Outcome& outcome)
{
    std::string text = "[Batch]\n";
    for (std::size_t key = 0; key < OutcomeKeys.size(); ++key)
        text += std::string(OutcomeKeys[key]) + "=" + outcome.values[key].value_or("") + "\n";
    return text;
}

std::string OutcomeJson(const Outcome& outcome)
{
    std::string json = "{";
    for (std::size_t key = 0; key < OutcomeKeys.size(); ++key) {
        const std::optional<std::string>& value = outcome.values[key];
        json += std::string(key == 0 ? "" : ",") + "\"" + OutcomeKeys[key] + "\":";
        json += !value ? "null" : IsNumberKey(key) && IsNumber(*value) ? *value : JsonString(*value);
    }
    return json + "}";
}

} // namespace talven
