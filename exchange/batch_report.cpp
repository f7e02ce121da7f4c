#include "exchange/batch_report.h"

#include "exchange/batch_history.h"
#include "exchange/cp1251.h"
#include "exchange/durable_file.h"

#include <cstdio>

namespace talven {

BatchReport::BatchReport(const BatchOptions& options, std::string resultPath, bool told)
    : options_(options), resultPath_(std::move(resultPath)), told_(told)
{
    // The writer must not take the last batch's result for this one's.
    if (told_ && options_.writeResultFile)
        RemoveFile(resultPath_);
}

void BatchReport::End(BatchRecord& record) const
{
    record.finished = std::time(nullptr);
    if (!told_)
        return;
    if (options_.reportToStandardError) {
        const std::string line = "talven: batch " + HistoryLine(record);
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }
    if (options_.writeResultFile)
        ReplaceWholeFile(resultPath_, EncodeCp1251(ResultFileText(record)));
    if (!options_.historyPath.empty())
        AppendToHistory(options_.historyPath, record);
}

} // namespace talven
