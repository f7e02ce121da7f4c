#pragma once

#include "batch/batch_record.h"

#include <string>
#include <vector>

namespace talven {

// One field of an outcome as the system's log carries it.
struct SystemLogField {
    const char* key;
    std::string value;
};

// The outcome's fields in the system log's order, the same on both platforms: status, id, documents,
// open_document ("yes"/"no"), line, command_file (the SHA-256), printer_error and message (as the
// history has it: with its full stop and the count of a repeated failure).
std::vector<SystemLogField> SystemLogFields(const BatchRecord& record);

// The fields as one logfmt line, syslog's text on Linux: key=value pairs separated by blanks. The
// writer's and the printer's texts (id, message) are always quoted; any other value only when it
// is empty or holds a blank, "=", a quote or a control character. Inside the quotes a quote and a
// backslash take a backslash before them, a line feed, a carriage return and a tab are \n, \r and
// \t, any other control character \u00XX; any other byte (UTF-8 Cyrillic) stays as it is.
std::string LogfmtLine(const std::vector<SystemLogField>& fields);

// The outcome's event ID in talven.exe's message table (shell/talven_events.mc), whose texts take the
// fields as insertion strings %1 to %8 in SystemLogFields' order.
unsigned EventIdOf(BatchStatus status);

// The outcome to the system's log (syslog on Linux, program name "talven": err for a batch that did
// not print, info otherwise; the Application event log on Windows, source TALVEN: an error or an
// information event). A log that cannot be written is no error: the outcome has its other places.
void WriteSystemLog(const BatchRecord& record);

} // namespace talven
