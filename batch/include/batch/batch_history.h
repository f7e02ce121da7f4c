#pragma once

#include "batch/batch_record.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talven {

inline constexpr std::size_t BatchHistoryLimit = 1000;
// The history is read only from its end, at most this much: a huge history costs no more than a
// small one, and its newest limit lines are all a reader needs.
inline constexpr std::uint64_t BatchHistoryTailBytes = 1024 * 1024;

// The user's history: talven/history.log in the user's data folder.
std::string UserHistoryPath();

// Appends the batch's line to the history file, creating it and its folder, and flushes it to the
// disk. Once its end holds more than limit lines, or the file has grown past the part read, it is
// rewritten as a whole with the newest limit lines, for its owner only.
void AppendToHistory(const std::string& path, const BatchRecord& record, std::size_t limit = BatchHistoryLimit);

// The history's newest lines, oldest first, without their LF. A line torn by a cut (no LF, or not
// the form of a history line) is left out.
std::vector<std::string> ReadHistory(const std::string& path);

// The newest history line whose writer's id or command file hash is the text; nothing when none is.
std::optional<std::string> FindInHistory(const std::string& path, const std::string& idOrHash);

} // namespace talven
