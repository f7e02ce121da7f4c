#pragma once

namespace talven {

// The report process's file name, beside talven.exe.
inline constexpr const wchar_t* CrashReporterName = L"talven-crash-report.exe";

// From now on a crash ends the program with status 3 and starts the report process, which gives the
// batch the crash cut short its one answer (or, outside a batch, writes the crash into the history)
// and tells the user in a box: a program started from Explorer or at log-on has no standard error
// stream anyone reads, and its own state is not to be trusted after a crash.
void ReportCrashes();

} // namespace talven
