#include "exchange/batch_history.h"

#include "exchange/durable_file.h"

#include <algorithm>
#include <string_view>

namespace talven {

namespace {

constexpr std::size_t HistoryFields = 7;

bool IsHistoryLine(std::string_view line)
{
    if (std::count(line.begin(), line.end(), '\t') != HistoryFields - 1)
        return false;
    const std::size_t first = line.find('\t');
    const std::size_t second = line.find('\t', first + 1);
    const std::string_view status = line.substr(first + 1, second - first - 1);
    return status == "printed" || status == "failed" || status == "stopped" || status == "not-run";
}

std::string FolderOf(const std::string& path)
{
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

} // namespace

void AppendToHistory(const std::string& path, const BatchRecord& record, std::size_t limit)
{
    const std::string folder = FolderOf(path);
    if (!folder.empty())
        CreateFolders(folder);
    AppendLine(path, HistoryLine(record));
    const std::vector<std::string> lines = ReadHistory(path);
    if (lines.size() <= limit)
        return;
    std::string kept;
    for (auto line = lines.end() - static_cast<std::ptrdiff_t>(limit); line != lines.end(); ++line)
        kept += *line + '\n';
    ReplaceWholeFile(path, kept);
}

std::vector<std::string> ReadHistory(const std::string& path)
{
    const std::string content = ReadSmallFile(path);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = content.find('\n'); end != std::string::npos; end = content.find('\n', start)) {
        const std::string_view line(content.data() + start, end - start);
        if (IsHistoryLine(line))
            lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

} // namespace talven
