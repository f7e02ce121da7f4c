#pragma once

#include <array>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace talven {

// Where a writer's question about its batches is answered: the user's history and batch journal,
// and whether a TALVEN runs for the user (its single-instance lock held) at the moment it is asked.
struct OutcomeSources {
    std::string historyPath;
    std::string journalPath;
    // Asked only when the journal holds a claimed batch without its answer.
    std::function<bool()> talvenRuns;
};

// The result file's keys, in its order.
inline constexpr std::array<const char*, 11> OutcomeKeys = {"Status",      "Line",  "Message",   "PrinterError",
                                                            "Started",     "Finished", "CommandFile", "Lines",
                                                            "Documents",   "OpenDocument", "Id"};

// How far the batch has got, as far as the writer may rely on it.
enum class OutcomeState {
    Told,        // its outcome is in the history, or will be as the journal has it
    Interrupted, // claimed, and cut by a kill or a crash: no TALVEN runs, the next start tells it
    Running,     // claimed by the TALVEN that runs now, not ended yet: ask again
};

// One batch's outcome under the result file's keys (OutcomeKeys), each value as the history writes
// it; nothing for a value the source does not know (the keys that older history lines lack, the end
// of a batch not yet told).
struct Outcome {
    OutcomeState state = OutcomeState::Told;
    std::array<std::optional<std::string>, OutcomeKeys.size()> values;
};

// The newest outcome of the batch the text asks for (its writer's id as written, or its command
// file's SHA-256 in either letter case): from the journal first, which knows the batch a TALVEN has
// claimed and not yet told, then from the history. A batch whose flag file the journal's claim has
// not yet deleted is no batch: it runs at the next tick. Nothing when no claimed batch is the one.
std::optional<Outcome> FindOutcome(const OutcomeSources& sources, const std::string& idOrHash);

// The history's outcomes, oldest first, that were told at or after since (all without it), and last
// the journal's claimed batch that the history does not hold yet, whenever it began: its answer is
// still to come.
std::vector<Outcome> HistoryOutcomes(const OutcomeSources& sources, std::optional<std::time_t> since);

// The outcome in the result file's form, UTF-8 and LF: "[Batch]" and one "Key=Value" line for each
// key in its order, an unknown value empty.
std::string OutcomeText(const Outcome& outcome);

// The outcome as one JSON object on one line, its keys in the same order: the counts and codes as
// numbers, the rest as texts, an unknown value null.
std::string OutcomeJson(const Outcome& outcome);

} // namespace talven
