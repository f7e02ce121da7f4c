#pragma once

#include <string>

namespace talven {

// One line to the system's log (syslog, and so the journal, on Linux; the Application event log,
// source TALVEN, on Windows), where a chain of shops collects it with the tools it already runs.
// A log that cannot be written is no error: the outcome has its other places.
void WriteSystemLog(const std::string& line, bool failure);

} // namespace talven
