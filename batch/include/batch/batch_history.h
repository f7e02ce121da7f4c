#pragma once

#include "batch/batch_record.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talven {

inline constexpr std::size_t BatchHistoryLimit = 1000;

// What bounds a history line, so that the history can be read back from its end, a piece at a time,
// until it has its newest lines, whatever they hold. A driver's message has no bound of its own: the
// history keeps its first 8 KiB. A writer's id is a part of one command line (64 KiB at most, up to
// three bytes of UTF-8 for each byte of Windows-1251), far above the 128 characters the command file
// allows; the rest of a line (times, numbers, the hash) takes less than 1 KiB.
inline constexpr std::size_t MaxHistoryMessageBytes = 8 * 1024;
inline constexpr std::size_t MaxHistoryIdBytes = 3 * 64 * 1024;
inline constexpr std::size_t MaxHistoryLineBytes = 256 * 1024;
static_assert(MaxHistoryMessageBytes + MaxHistoryIdBytes + 1024 < MaxHistoryLineBytes);
// The history is read back in pieces of this size: one for a history of ordinary lines.
inline constexpr std::size_t HistoryPieceBytes = 1024 * 1024;

// The columns of a history line, in their order. Lines of older TALVENs end after the message.
namespace history_column {
inline constexpr std::size_t Finished = 0;
inline constexpr std::size_t Status = 1;
inline constexpr std::size_t Line = 2;
inline constexpr std::size_t Lines = 3;
inline constexpr std::size_t PrinterError = 4;
inline constexpr std::size_t CommandFile = 5;
inline constexpr std::size_t Message = 6;
inline constexpr std::size_t Documents = 7;
inline constexpr std::size_t OpenDocument = 8;
inline constexpr std::size_t Id = 9;
inline constexpr std::size_t Started = 10;
} // namespace history_column
inline constexpr std::size_t OlderHistoryColumns = 7;
inline constexpr std::size_t HistoryColumns = 11;

// The user's history: talven/history.log in the user's data folder.
std::string UserHistoryPath();

// The batch's history line, its message and id cut to the bounds above (at a character's end).
std::string BoundedHistoryLine(const BatchRecord& record);

// Appends the batch's line (BoundedHistoryLine) to the history file, creating it and its folders
// (for the user alone), and flushes it to the disk. Once the file holds more than limit lines, or
// more than its newest lines could ever fill, it is rewritten as a whole with the newest limit lines,
// for its owner only.
void AppendToHistory(const std::string& path, const BatchRecord& record, std::size_t limit = BatchHistoryLimit);

// Removes the temporary files that a kill during the history's rewriting left beside it.
void RemoveLeftoverHistoryFiles(const std::string& path);

// The history's newest limit lines, oldest first, without their LF. The file is read from its end
// only as far as they reach: a huge history costs no more than a small one. A line torn by a cut (no
// LF, or not the form of a history line) is left out.
std::vector<std::string> ReadHistory(const std::string& path, std::size_t limit = BatchHistoryLimit);

// The fields of a history line, split at its tabs: OlderHistoryColumns or at least HistoryColumns.
std::vector<std::string_view> HistoryFields(std::string_view line);

// Whether the text asks for the batch: its writer's id as written (the whole id), or its command
// file's SHA-256 in either letter case.
bool AsksForBatch(std::string_view query, std::string_view id, std::string_view commandFileHash);

// The newest history line of the batch the text asks for (AsksForBatch); nothing when none is.
std::optional<std::string> FindInHistory(const std::string& path, const std::string& idOrHash);

} // namespace talven
