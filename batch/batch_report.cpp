#include "batch/batch_report.h"

#include "base/cp1251.h"
#include "base/error.h"
#include "base/file_system.h"
#include "batch/batch_history.h"
#include "batch/durable_file.h"
#include "batch/system_log.h"

#include <cstdio>

namespace talven {

namespace {

void ToStandardError(const std::string& line)
{
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

} // namespace

BatchReport::BatchReport(const AnswerOptions& options, std::string resultPath, bool told, bool keepPrevious,
                         unsigned resultMode)
    : options_(options), resultPath_(std::move(resultPath)), told_(told), resultMode_(resultMode)
{
    // The writer must not take the last batch's result for this one's.
    if (told_ && !keepPrevious && options_.writeResultFile)
        RemoveFile(resultPath_);
}

std::vector<std::string> BatchReport::End(const BatchRecord& record) const
{
    if (!told_)
        return {};
    const std::vector<std::string> failures = TellOutcome(options_, record, resultPath_, resultMode_);
    for (const std::string& failure : failures)
        ToStandardError("talven: " + OutcomeNotWrittenMessage(record, failure) + "\n");
    return failures;
}

std::vector<std::string> TellOutcome(const AnswerOptions& options, const BatchRecord& record,
                                     const std::string& resultPath, unsigned resultMode)
{
    std::vector<std::string> failures;
    if (options.writeResultFile && !resultPath.empty()) {
        try {
            ReplaceWholeFile(resultPath, EncodeCp1251(ResultFileText(record)), resultMode);
        } catch (const std::exception& error) {
            failures.emplace_back(error.what());
        }
    }
    // The history's line is the one that shows, after a cut, that the outcome was told: what comes
    // after it is never told twice.
    if (!options.historyPath.empty()) {
        try {
            AppendToHistory(options.historyPath, record);
        } catch (const std::exception& error) {
            failures.emplace_back(error.what());
        }
    }
    const std::string line = HistoryLine(record);
    if (options.reportToStandardError)
        ToStandardError("talven: batch " + line);
    if (options.writeSystemLog)
        WriteSystemLog(record);
    return failures;
}

std::string OutcomeNotWrittenMessage(const BatchRecord& record, const std::string& failure)
{
    return FormatMessage("Итог пакета не записан: %s", failure) + FormatMessage(" Итог: %s", StatusName(record.status)) +
           FormatMessage(", закрыто документов: %s", std::to_string(record.documents)) +
           (record.documentOpen ? ", документ оставлен открытым" : "") + ".";
}

} // namespace talven
