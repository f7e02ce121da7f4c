#include "batch/batch_history.h"

#include "base/path_separator.h"
#include "base/text.h"
#include "base/user_folders.h"
#include "batch/durable_file.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace talven {

namespace {

constexpr const char* HistoryFileName = "history.log";
constexpr std::size_t Sha256HexDigits = 64;

bool IsNumber(std::string_view text)
{
    if (text.starts_with('-'))
        text.remove_prefix(1);
    return !text.empty() && text.size() <= 20 && std::all_of(text.begin(), text.end(), IsDigit);
}

bool IsHistoryLine(std::string_view line)
{
    namespace column = history_column;
    const std::vector<std::string_view> fields = HistoryFields(line);
    if (fields.size() != OlderHistoryColumns && fields.size() < HistoryColumns)
        return false;
    // A status of a later version is a status all the same: its line is kept, and told as it stands.
    const std::string_view status = fields[column::Status];
    if (status.empty() || !std::all_of(status.begin(), status.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; }))
        return false;
    for (const std::size_t number : {column::Line, column::Lines, column::PrinterError})
        if (!IsNumber(fields[number]))
            return false;
    return fields.size() == OlderHistoryColumns || IsNumber(fields[column::Documents]);
}

std::string FolderOf(const std::string& path)
{
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

// The text cut to at most bytes, at the end of a UTF-8 character.
std::string CutAtCharacter(const std::string& text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// The history's newest lines, newest first, as far as wanted; whole tells whether nothing before
// them was left unread.
struct HistoryEnd {
    std::vector<std::string> newestFirst;
    bool whole = true;
};

// Reads back from the end a piece at a time until wanted lines are found or the file's start is
// reached. Past wanted lines of the longest size nothing can be a line the history keeps: a file
// of something else (a huge file of zeros) costs that much reading at most, and a line's worth of
// memory.
HistoryEnd ReadHistoryEnd(const std::string& path, std::size_t wanted)
{
    const std::uint64_t scanLimit = static_cast<std::uint64_t>(wanted) * MaxHistoryLineBytes;
    HistoryEnd end;
    std::string later;         // the bytes after the piece up to the next LF: the start of a line is still to come
    bool ended = false;        // an LF follows later: without one, the bytes are a line torn at the file's end
    bool overlong = false;     // later outgrew any history line: the rest of that line is skipped
    std::uint64_t scanned = 0;
    const auto take = [&](std::string_view line) {
        if (ended && !overlong && line.size() <= MaxHistoryLineBytes && IsHistoryLine(line))
            end.newestFirst.emplace_back(line);
        ended = true;
        overlong = false;
    };
    bool reachedStart = false;
    ReadFileBackwards(path, HistoryPieceBytes, [&](const std::string& piece, std::uint64_t offset) {
        std::size_t stop = piece.size(); // the piece's bytes before stop are still to be split
        for (std::size_t lf; stop > 0 && (lf = piece.rfind('\n', stop - 1)) != std::string::npos; stop = lf) {
            const std::string_view tail = std::string_view(piece).substr(lf + 1, stop - lf - 1);
            take(later.empty() ? tail : std::string_view(std::string(tail) + later));
            later.clear();
            if (end.newestFirst.size() >= wanted)
                return false;
        }
        if (!overlong)
            later.insert(0, piece, 0, stop);
        if (later.size() > MaxHistoryLineBytes) {
            later.clear();
            overlong = true;
        }
        scanned += piece.size();
        reachedStart = offset == 0;
        return scanned < scanLimit;
    });
    // The file's first line has no LF before it.
    if (reachedStart)
        take(later);
    end.whole = reachedStart && end.newestFirst.size() < wanted;
    return end;
}

} // namespace

std::string UserHistoryPath()
{
    return UserDataHome() + PathSeparator + "talven" + PathSeparator + HistoryFileName;
}

std::string BoundedHistoryLine(const BatchRecord& record)
{
    BatchRecord bounded = record;
    if (bounded.message.size() > MaxHistoryMessageBytes)
        bounded.message = CutAtCharacter(bounded.message, MaxHistoryMessageBytes - 3) + "…";
    bounded.id = CutAtCharacter(bounded.id, MaxHistoryIdBytes);
    return HistoryLine(bounded);
}

void AppendToHistory(const std::string& path, const BatchRecord& record, std::size_t limit)
{
    const std::string folder = FolderOf(path);
    if (!folder.empty())
        CreateFolders(folder);
    AppendLine(path, BoundedHistoryLine(record));
    const HistoryEnd end = ReadHistoryEnd(path, limit + 1);
    if (end.newestFirst.size() <= limit && end.whole)
        return;
    std::string kept;
    for (std::size_t i = std::min(limit, end.newestFirst.size()); i > 0; --i)
        kept += end.newestFirst[i - 1] + '\n';
    ReplaceWholeFile(path, kept, 0600);
}

void RemoveLeftoverHistoryFiles(const std::string& path)
{
    const std::filesystem::path history(std::u8string(path.begin(), path.end()));
    const std::u8string name = history.filename().u8string();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(history.parent_path(), error)) {
        const std::u8string leftover = entry.path().filename().u8string();
        if (IsTemporaryOf(std::string(leftover.begin(), leftover.end()), std::string(name.begin(), name.end())) &&
            entry.is_regular_file(error))
            std::filesystem::remove(entry.path(), error);
    }
}

std::vector<std::string> ReadHistory(const std::string& path, std::size_t limit)
{
    HistoryEnd end = ReadHistoryEnd(path, limit);
    std::reverse(end.newestFirst.begin(), end.newestFirst.end());
    return std::move(end.newestFirst);
}

std::vector<std::string_view> HistoryFields(std::string_view line)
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

bool AsksForBatch(std::string_view query, std::string_view id, std::string_view commandFileHash)
{
    if (query.empty())
        return false;
    // The id reached the history as one line, as the query must.
    if (id == OneLine(std::string(query)))
        return true;
    return query.size() == Sha256HexDigits && EqualsIgnoringAsciiCase(query, commandFileHash);
}

std::optional<std::string> FindInHistory(const std::string& path, const std::string& idOrHash)
{
    namespace column = history_column;
    const std::vector<std::string> lines = ReadHistory(path);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        const std::vector<std::string_view> fields = HistoryFields(*line);
        const std::string_view id = fields.size() >= HistoryColumns ? fields[column::Id] : std::string_view();
        if (AsksForBatch(idOrHash, id, fields[column::CommandFile]))
            return *line;
    }
    return std::nullopt;
}

} // namespace talven
