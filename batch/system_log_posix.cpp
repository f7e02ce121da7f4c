#include "batch/system_log.h"

#include <syslog.h>

namespace talven {

void WriteSystemLog(const BatchRecord& record)
{
    const std::string line = LogfmtLine(SystemLogFields(record));
    // The text goes as an argument, never as the format: a "%" in a message is text.
    ::openlog("talven", LOG_PID | LOG_NDELAY, LOG_USER);
    ::syslog((record.status == BatchStatus::Printed ? LOG_INFO : LOG_ERR) | LOG_USER, "%s", line.c_str());
    ::closelog();
}

} // namespace talven
