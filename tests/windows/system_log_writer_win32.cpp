// Writes one outcome of each status to the Application event log through TALVEN's own
// WriteSystemLog, as talven.exe does at a batch's end: a test reads them back from Wine's record of
// ReportEventW (its "eventlog" debug channel), the event's type, ID and insertion strings.
#include "batch/system_log.h"

int main()
{
    using talven::BatchStatus;
    for (const BatchStatus status : {BatchStatus::Printed, BatchStatus::Failed, BatchStatus::Stopped,
                                     BatchStatus::NotRun, BatchStatus::Interrupted}) {
        talven::BatchRecord record;
        record.status = status;
        record.id = "чек-7";
        record.documents = 1;
        record.line = 3;
        record.commandFileHash = "9e2f0c1d3c6b";
        record.printerError = 23;
        record.message = "Нет бумаги";
        talven::WriteSystemLog(record);
    }
    return 0;
}
