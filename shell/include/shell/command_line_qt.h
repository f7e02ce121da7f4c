#pragma once

#include <optional>

namespace talven {

// The process's own command line answered as AnswerCommandLine does, about the user's history and
// batch journal and the TALVEN running on the user's profile, its text written to standard output
// and standard error. The exit status when it was answered: the program then ends; nothing when the
// program starts as usual. To be called first, before the application object exists, so that it
// needs no display.
std::optional<int> AnswerCommandLineOnTerminal(int argc, char** argv);

} // namespace talven
