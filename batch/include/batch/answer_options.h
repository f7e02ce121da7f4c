#pragma once

#include <string>

namespace talven {

// The exchange folder's files, by the names the writer and TALVEN agree on.
inline constexpr const char* FlagFileName = "beg-prn.fl";
inline constexpr const char* CommandFileName = "Check.inp";
inline constexpr const char* ResultFileName = "Check.out";

// Where the settings ask every batch's outcome to be told.
struct AnswerOptions {
    bool writeResultFile = false; // the outcome as ResultFileName in the exchange folder
    std::string historyPath;      // the history file; empty keeps none
    bool reportToStandardError = false; // the outcome as one line on standard error
    std::string journalPath;      // the batch journal; empty keeps none
    bool writeSystemLog = false;  // the outcome also to the system's log
};

} // namespace talven
