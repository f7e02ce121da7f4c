#include "batch/system_log.h"

#include <syslog.h>

namespace talven {

void WriteSystemLog(const std::string& line, bool failure)
{
    // The text goes as an argument, never as the format: a "%" in a message is text.
    ::openlog("talven", LOG_PID | LOG_NDELAY, LOG_USER);
    ::syslog((failure ? LOG_ERR : LOG_INFO) | LOG_USER, "%s", line.c_str());
    ::closelog();
}

} // namespace talven
