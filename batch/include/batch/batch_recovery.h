#pragma once

#include "batch/answer_options.h"
#include "batch/batch_journal.h"

#include <functional>
#include <optional>
#include <string>

namespace talven {

// What the one who recovers knows besides where the outcome is told.
struct RecoveryContext {
    // Why the batch was cut, when it is known (a crash's report); empty for a kill or a power cut.
    std::string cause;
    // The driver's own account of the document a cut batch left in doubt, asked before the batch
    // is answered: whether the printer closed the document of the batch's line; nothing when it
    // cannot tell. None: the document stays in doubt.
    std::function<std::optional<bool>(const JournalledBatch& batch)> documentClosed;
};

// What the recovery found.
struct RecoveredBatch {
    bool answered = false; // the journal held a claimed batch, and it has its answer (now or before)
    std::string message;   // what the user must be told: empty when nothing
};

// At start: the batch the journal holds without a told outcome (TALVEN was killed, crashed or lost
// its power in it) gets one, exactly once. A batch cut before its end becomes "interrupted", with
// the documents it closed, whether it left one open and the one left in doubt; one that ended but
// was not told is told as it ended. The answer is recorded in the journal before it is given, so
// that a cut while it is given leaves the same answer, which the history then shows to be given.
// The outcome goes where the options say, the result file only while the exchange folder still
// holds the batch's CommandFile and no newer FlagFile, and never a second time for one batch; then
// the journal is emptied.
RecoveredBatch RecoverBatch(const AnswerOptions& options, const RecoveryContext& context);

// A batch cut before its end as its answer tells it: interrupted, by the cause when known, with the
// lines that ran to their end and the document left in doubt named in its message.
void MarkInterrupted(BatchRecord& record, const std::string& cause);

// The same without a cause or a driver to ask; gives what the user must be told.
std::string RecoverJournalledBatch(const AnswerOptions& options);

// Removes the temporary result files a kill left in the exchange folder; true when there was one.
bool RemoveLeftoverResultFiles(const std::string& folder);

} // namespace talven
