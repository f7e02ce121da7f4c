#include "batch/batch_journal.h"

#include "base/path_separator.h"
#include "base/user_folders.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace talven {

namespace {

constexpr std::uint64_t MaxJournalBytes = 4 * 1024 * 1024;
// An ended record's open document when it is in doubt; an older reader takes it for none open.
constexpr const char* DocumentInDoubt = "unknown";

// FNV-1a over the record's text: enough to tell a torn or half-written record from a whole one.
std::string Checksum(const std::string& text)
{
    std::uint32_t hash = 2166136261u;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", hash);
    return hex;
}

std::string Escaped(const std::string& field)
{
    std::string text;
    for (const char c : field) {
        if (c == '\\')
            text += "\\\\";
        else if (c == '\t')
            text += "\\t";
        else if (c == '\n')
            text += "\\n";
        else if (c == '\r')
            text += "\\r";
        else
            text += c;
    }
    return text;
}

std::string Unescaped(const std::string& text)
{
    std::string field;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            field += text[i];
            continue;
        }
        const char next = text[++i];
        field += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return field;
}

std::string Record(const std::vector<std::string>& fields)
{
    std::string payload;
    for (const std::string& field : fields)
        payload.append(payload.empty() ? "" : "\t").append(Escaped(field));
    return payload + '\t' + Checksum(payload) + '\n';
}

// The fields of a whole record; nothing for a torn one.
std::optional<std::vector<std::string>> FieldsOf(const std::string& line)
{
    const std::size_t last = line.rfind('\t');
    if (last == std::string::npos || line.substr(last + 1) != Checksum(line.substr(0, last)))
        return std::nullopt;
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t end = line.find('\t'); start <= last; end = line.find('\t', start)) {
        fields.push_back(Unescaped(line.substr(start, end - start)));
        start = end + 1;
    }
    return fields;
}

std::uint64_t Number(const std::string& text)
{
    return std::strtoull(text.c_str(), nullptr, 10);
}

std::size_t Count(const std::string& text)
{
    return static_cast<std::size_t>(Number(text));
}

std::string Text(std::uint64_t number)
{
    return std::to_string(number);
}

std::optional<BatchStatus> StatusNamed(const std::string& name)
{
    for (const BatchStatus status : {BatchStatus::Printed, BatchStatus::Failed, BatchStatus::Stopped,
                                     BatchStatus::NotRun, BatchStatus::Interrupted, BatchStatus::Unclaimed})
        if (name == StatusName(status))
            return status;
    return std::nullopt;
}

// Applies one record to the batch it belongs to; false for a record of no known form.
bool Apply(const std::vector<std::string>& f, std::optional<JournalledBatch>& batch)
{
    if (f[0] == "claimed" && f.size() == 11) {
        batch.emplace();
        batch->record.started = static_cast<std::time_t>(std::strtoll(f[1].c_str(), nullptr, 10));
        batch->record.commandFileHash = f[2];
        batch->record.id = f[3];
        batch->folder = f[4];
        if (f[5] == "1")
            batch->flagFile = FileIdentity{Number(f[6]), Number(f[7]), Number(f[8]),
                                           static_cast<std::int64_t>(std::strtoll(f[9].c_str(), nullptr, 10))};
        batch->record.line = Count(f[10]);
        return true;
    }
    if (!batch)
        return false;
    BatchRecord& record = batch->record;
    if ((f[0] == "opened" || f[0] == "closing" || f[0] == "closed") && f.size() == 2) {
        record.line = Count(f[1]);
        // A closing call under way leaves the document as it stood, and in doubt.
        record.documentInDoubt = f[0] == "closing";
        if (f[0] != "closing")
            record.documentOpen = f[0] == "opened";
        record.documents += f[0] == "closed" ? 1 : 0;
        return true;
    }
    const auto status = f.size() == 9 ? StatusNamed(f[1]) : std::nullopt;
    if (f[0] != "ended" || !status)
        return false;
    record.status = *status;
    record.line = Count(f[2]);
    record.lines = Count(f[3]);
    record.printerError = static_cast<std::int32_t>(std::strtol(f[4].c_str(), nullptr, 10));
    record.finished = static_cast<std::time_t>(std::strtoll(f[5].c_str(), nullptr, 10));
    record.documents = Count(f[6]);
    record.documentOpen = f[7] == "1";
    record.documentInDoubt = f[7] == DocumentInDoubt;
    record.message = f[8];
    batch->ended = true;
    return true;
}

std::string CreatedFolderOf(const std::string& path)
{
    const std::size_t separator = path.find_last_of("/\\");
    if (separator != std::string::npos && separator > 0)
        CreateFolders(path.substr(0, separator));
    return path;
}

} // namespace

BatchJournal::BatchJournal(const std::string& path) : file_(CreatedFolderOf(path)) {}

void BatchJournal::Claiming(const BatchRecord& record, const std::string& folder,
                            const std::optional<FileIdentity>& flagFile)
{
    const FileIdentity identity = flagFile.value_or(FileIdentity{});
    file_.Append(Record({"claimed", std::to_string(static_cast<long long>(record.started)), record.commandFileHash,
                         record.id, folder, flagFile ? "1" : "0", Text(identity.device), Text(identity.file),
                         Text(identity.size), std::to_string(identity.modified), Text(record.line)}),
                 true);
}

void BatchJournal::DocumentOpened(std::size_t line)
{
    file_.Append(Record({"opened", Text(line)}), false);
}

void BatchJournal::DocumentClosing(std::size_t line)
{
    file_.Append(Record({"closing", Text(line)}), true);
}

void BatchJournal::DocumentClosed(std::size_t line)
{
    file_.Append(Record({"closed", Text(line)}), true);
}

void BatchJournal::Ended(const BatchRecord& record)
{
    const char* open = record.documentInDoubt ? DocumentInDoubt : record.documentOpen ? "1" : "0";
    file_.Append(Record({"ended", StatusName(record.status), Text(record.line), Text(record.lines),
                         std::to_string(record.printerError), std::to_string(static_cast<long long>(record.finished)),
                         Text(record.documents), open, record.message}),
                 true);
}

void BatchJournal::Told()
{
    file_.Clear();
}

std::string UserJournalPath()
{
    return UserDataHome() + PathSeparator + "talven" + PathSeparator + "batch-journal";
}

std::optional<JournalledBatch> ReadBatchJournal(const std::string& path)
{
    bool fromStart = true;
    const std::string content = ReadFileTail(path, MaxJournalBytes, fromStart);
    std::optional<JournalledBatch> batch;
    std::size_t start = 0;
    if (!fromStart)
        start = content.find('\n') == std::string::npos ? content.size() : content.find('\n') + 1;
    for (std::size_t end = content.find('\n', start); end != std::string::npos; end = content.find('\n', start)) {
        const auto fields = FieldsOf(content.substr(start, end - start));
        // Records are appended in order: nothing after a torn one was written whole before it.
        if (!fields || !Apply(*fields, batch))
            break;
        start = end + 1;
    }
    return batch;
}

void ClearBatchJournal(const std::string& path)
{
    if (IdentifyFile(path))
        AppendOnlyFile(path).Clear();
}

} // namespace talven
