#pragma once

#include "exchange/batch_record.h"
#include "exchange/poller.h"

#include <string>

namespace talven {

// Where the outcome of one batch goes, as the options ask: standard error, the history, the result
// file. Building it removes the result file of the batch before; End writes the new one.
class BatchReport {
public:
    // A report that is not told (a batch that repeats one already told) touches nothing.
    BatchReport(const BatchOptions& options, std::string resultPath, bool told);

    void End(BatchRecord& record) const;

private:
    const BatchOptions& options_;
    std::string resultPath_;
    bool told_;
};

} // namespace talven
