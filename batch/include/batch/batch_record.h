#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace talven {

// How a batch ended, as its writer and its history are told.
enum class BatchStatus {
    Printed, // every line ran
    Failed,  // an error ended the batch
    Stopped, // the probe found no device, or the printer refused the shift
    NotRun,  // no line claimed the batch
    Interrupted, // the batch was cut (a kill, a crash, the session's end) before its end
    Unclaimed,   // its FlagFile could not be deleted: still pending, it runs once the deletion succeeds
};

// The outcome of one batch.
struct BatchRecord {
    BatchStatus status = BatchStatus::NotRun;
    std::size_t line = 0;          // the line that failed or stopped the batch, from 1; 0 when none
    std::string message;           // the error's text as raised
    std::int32_t printerError = 0; // the printer's last error code where it was read
    std::time_t started = 0;
    std::time_t finished = 0;
    std::string commandFileHash;   // SHA-256 of the bytes the batch ran; empty when none were read
    std::size_t lines = 0;         // lines that ran to their end
    std::size_t documents = 0;     // documents (receipts, reports) the printer closed in this batch
    bool documentOpen = false;     // the batch left a receipt begun and not closed
    // The batch was cut while the printer's call that closes a document was under way: whether that
    // document closed is not known, and it is not counted in documents.
    bool documentInDoubt = false;
    std::string id;                // the writer's name for the batch, from its "ID" line; empty when none
    std::vector<std::size_t> ignoredLines; // the lines that are no command, which the batch skips
};

// "printed", "failed", "stopped", "not-run", "interrupted", "unclaimed".
const char* StatusName(BatchStatus status);

// "yes", "no", or "unknown" for a document in doubt: neither "yes" nor "no" would be true of it.
const char* OpenDocumentText(const BatchRecord& record);

// Local time in ISO 8601 with the offset from UTC: 2026-12-22T10:15:30+03:00.
std::string IsoLocalTime(std::time_t moment);

// The result file's content in UTF-8: INI form, section [Batch], CR LF line ends.
std::string ResultFileText(const BatchRecord& record);

// One history line, ending with LF: finished, status, line, lines, printer error, hash, message,
// documents, open document ("yes", "no", or "unknown" for a document in doubt), id and started, separated by tabs. Tabs and line breaks
// inside the message and the id become blanks.
std::string HistoryLine(const BatchRecord& record);

// Everything of the outcome but its times: two outcomes with the same key tell the same.
std::string OutcomeKey(const BatchRecord& record);

// The text as one line: control characters (line breaks, tabs) become blanks.
std::string OneLine(const std::string& text);

} // namespace talven
