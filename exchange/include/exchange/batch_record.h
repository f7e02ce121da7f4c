#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace talven {

// How a batch ended, as its writer and its history are told.
enum class BatchStatus {
    Printed, // every line ran
    Failed,  // an error ended the batch
    Stopped, // the probe found no device, or the printer refused the shift
    NotRun,  // no line claimed the batch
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
};

// "printed", "failed", "stopped", "not-run".
const char* StatusName(BatchStatus status);

// Local time in ISO 8601 with the offset from UTC: 2026-12-22T10:15:30+03:00.
std::string IsoLocalTime(std::time_t moment);

// The result file's content in UTF-8: INI form, section [Batch], CR LF line ends.
std::string ResultFileText(const BatchRecord& record);

// One history line, ending with LF: finished, status, line, lines, printer error, hash and message,
// separated by tabs. Tabs and line breaks inside the message become blanks.
std::string HistoryLine(const BatchRecord& record);

} // namespace talven
