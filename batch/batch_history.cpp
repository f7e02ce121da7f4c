#include "batch/batch_history.h"

#include "base/path_separator.h"
#include "base/user_folders.h"
#include "batch/durable_file.h"

#include <algorithm>
#include <string_view>

namespace talven {

namespace {

// Lines of older TALVENs end with the message; newer ones carry documents, open document, id and
// the start after it.
constexpr std::size_t OlderHistoryFields = 7;
constexpr std::size_t HistoryFields = 11;
constexpr std::size_t IdField = 9;
constexpr std::size_t HashField = 5;

std::vector<std::string_view> FieldsOf(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t end = line.find('\t'); end != std::string_view::npos; end = line.find('\t', start)) {
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

bool IsHistoryLine(std::string_view line)
{
    const std::vector<std::string_view> fields = FieldsOf(line);
    if (fields.size() != OlderHistoryFields && fields.size() != HistoryFields)
        return false;
    const std::string_view status = fields[1];
    return status == "printed" || status == "failed" || status == "stopped" || status == "not-run" ||
           status == "interrupted" || status == "unclaimed";
}

std::string FolderOf(const std::string& path)
{
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

// The whole lines of the history's end; wasWhole tells whether that end is the whole file.
std::vector<std::string> ReadHistoryEnd(const std::string& path, bool& wasWhole)
{
    const std::string content = ReadFileTail(path, BatchHistoryTailBytes, wasWhole);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A read that begins inside the file begins inside a line, most likely.
    if (!wasWhole)
        start = content.find('\n') == std::string::npos ? content.size() : content.find('\n') + 1;
    for (std::size_t end = content.find('\n', start); end != std::string::npos; end = content.find('\n', start)) {
        const std::string_view line(content.data() + start, end - start);
        if (IsHistoryLine(line))
            lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

} // namespace

std::string UserHistoryPath()
{
    return UserDataHome() + PathSeparator + "talven" + PathSeparator + "history.log";
}

void AppendToHistory(const std::string& path, const BatchRecord& record, std::size_t limit)
{
    const std::string folder = FolderOf(path);
    if (!folder.empty())
        CreateFolders(folder);
    AppendLine(path, HistoryLine(record));
    bool wasWhole = true;
    const std::vector<std::string> lines = ReadHistoryEnd(path, wasWhole);
    if (lines.size() <= limit && wasWhole)
        return;
    std::string kept;
    for (auto line = lines.end() - static_cast<std::ptrdiff_t>(std::min(limit, lines.size())); line != lines.end(); ++line)
        kept += *line + '\n';
    ReplaceWholeFile(path, kept, 0600);
}

std::vector<std::string> ReadHistory(const std::string& path)
{
    bool wasWhole = true;
    return ReadHistoryEnd(path, wasWhole);
}

std::optional<std::string> FindInHistory(const std::string& path, const std::string& idOrHash)
{
    if (idOrHash.empty())
        return std::nullopt;
    const std::vector<std::string> lines = ReadHistory(path);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        const std::vector<std::string_view> fields = FieldsOf(*line);
        if (fields[HashField] == idOrHash || (fields.size() == HistoryFields && fields[IdField] == idOrHash))
            return *line;
    }
    return std::nullopt;
}

} // namespace talven
