#pragma once

#include "batch/outcome_lookup.h"

#include <optional>
#include <string>
#include <vector>

namespace talven {

// What a command line that TALVEN answers itself, without a window, gives back.
struct CommandLineAnswer {
    int exitStatus = 0;
    std::string output; // for standard output, UTF-8
    std::string errors; // for standard error, UTF-8
};

// The exit statuses of the questions a writer asks.
namespace exit_status {
inline constexpr int Found = 0;       // the outcome is printed (also an interrupted batch not yet told)
inline constexpr int NotFound = 1;    // no batch that TALVEN claimed is the one asked for
inline constexpr int BadCommandLine = 2;
inline constexpr int Running = 3;     // the TALVEN that runs now has the batch under way: ask again
inline constexpr int Unreadable = 4;  // the history or the journal cannot be read: nothing is known
} // namespace exit_status

// Answers "--help", "--version", "--outcome <id or sha256> [--json]" (the batch's newest outcome:
// FindOutcome) and "--history [--since <ISO time>] [--json]" (HistoryOutcomes), with the statuses
// above. Nothing for any other command line: the program starts as usual (the toolkit's own options
// pass through). Runs before the single-instance check, so that it answers also while another
// TALVEN runs for the user; reads only the user's own files. arguments come without the program's
// name.
std::optional<CommandLineAnswer> AnswerCommandLine(const std::vector<std::string>& arguments,
                                                   const OutcomeSources& sources);

} // namespace talven
