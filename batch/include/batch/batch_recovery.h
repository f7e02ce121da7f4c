#pragma once

#include "batch/answer_options.h"

#include <string>

namespace talven {

// At start: the batch the journal holds without a told outcome (TALVEN was killed, crashed or lost
// its power in it) gets one. A batch cut before its end becomes "interrupted", with the documents
// it closed and whether it left one open; one that ended but was not told is told as it ended. The
// outcome goes where the options say (the result file only while the writer has announced no newer
// batch), then the journal is emptied. Gives what the user must be told: empty when nothing.
std::string RecoverJournalledBatch(const AnswerOptions& options);

// Removes the temporary result files a kill left in the exchange folder.
void RemoveLeftoverResultFiles(const std::string& folder);

} // namespace talven
