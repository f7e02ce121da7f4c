#include "base/local_time.h"

namespace talven {

LocalTimeParts LocalTime(std::time_t moment)
{
    LocalTimeParts parts;
    localtime_r(&moment, &parts.fields);
    parts.utcOffsetSeconds = parts.fields.tm_gmtoff;
    return parts;
}

} // namespace talven
