#pragma once

#include "exchange/batch_record.h"

#include <cstddef>
#include <string>
#include <vector>

namespace talven {

inline constexpr std::size_t BatchHistoryLimit = 1000;

// Appends the batch's line to the history file, creating it and its folder. Once it holds more
// than limit lines, it is rewritten as a whole with the newest limit lines.
void AppendToHistory(const std::string& path, const BatchRecord& record, std::size_t limit = BatchHistoryLimit);

// The history's lines, oldest first, without their LF. A line torn by a cut (no LF, or not the
// form of a history line) is left out.
std::vector<std::string> ReadHistory(const std::string& path);

} // namespace talven
