#pragma once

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

// Answers "--help", "--version" and "--outcome <id or sha256>" (the newest outcome in the user's
// history of the batch with that writer's id or command file hash: exit 0 found, 1 not found, 2 for
// a command line it cannot read). Nothing for any other command line: the program starts as usual
// (the toolkit's own options pass through). Runs before the single-instance check, so that it
// answers also while another TALVEN runs for the user. arguments come without the program's name.
std::optional<CommandLineAnswer> AnswerCommandLine(const std::vector<std::string>& arguments,
                                                   const std::string& historyPath);

} // namespace talven
