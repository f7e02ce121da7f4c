#pragma once

#include "batch/answer_options.h"
#include "batch/batch_record.h"

#include <string>
#include <vector>

namespace talven {

// Where the outcome of one batch goes, as the options ask: standard error, the system's log, the
// history, the result file. Building it removes the result file of the batch before; End writes
// the new one.
class BatchReport {
public:
    // A report that is not told (a batch that repeats one already told) touches nothing; one that
    // keeps the previous result leaves it until its own replaces it. The result file takes the read
    // bits given (those of the CommandFile: the writer reads it as it reads its own file, and no one
    // else).
    BatchReport(const AnswerOptions& options, std::string resultPath, bool told, bool keepPrevious = false,
                unsigned resultMode = 0600);

    // Tells the outcome everywhere; gives what could not be written, each place's error, so that it
    // is told in addition to the outcome, never in its place.
    std::vector<std::string> End(const BatchRecord& record) const;

private:
    const AnswerOptions& options_;
    std::string resultPath_;
    bool told_;
    unsigned resultMode_;
};

// Tells the outcome in every place the options ask: first the result file at resultPath (none when
// empty) with the read bits given, then the history, standard error and the system's log; gives what
// could not be written.
std::vector<std::string> TellOutcome(const AnswerOptions& options, const BatchRecord& record,
                                     const std::string& resultPath, unsigned resultMode);

// Says that the outcome could not be written, and what the outcome was, so that the writer's user
// knows whether the receipt printed.
std::string OutcomeNotWrittenMessage(const BatchRecord& record, const std::string& failure);

} // namespace talven
