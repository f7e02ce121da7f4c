#pragma once

#include <optional>

namespace talven {

// The process's own command line answered as AnswerCommandLine does, about the user's history and
// batch journal and the TALVEN running in the user's session, its text written to the
// console the program was started from (a window program has none of its own), or to the standard
// handles where the caller redirected them. The exit status when it was answered: the program then
// ends; nothing when the program starts as usual. To be called first, before COM and the
// single-instance check.
std::optional<int> AnswerCommandLineOnConsole();

} // namespace talven
