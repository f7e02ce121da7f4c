#pragma once

#include "base/automation.h"
#include "exchange/command_record.h"
#include "exchange/regional_settings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace talven {

// The fields each command converts, read by the same rules when a line runs and when the whole
// file is checked before its first line: a line that passes the check cannot fail on its own fields.
// Each throws the message the line would fail with.

// "Z": the report number field 2 asks for ("3" is report 21, any other n is report n - 1).
std::int32_t ZReportNumber(const CommandRecord& record);

// "R": the "FMReport" parameter text, empty when the fields name no range.
std::string FMReportParameters(const CommandRecord& record, const RegionalSettings& regional);

// "I": the amount of field 2 in hundredths, as the driver takes it.
std::string AmountInHundredths(const std::string& text, const RegionalSettings& regional);

// "S": the seven texts of "FullProd", in the driver's order.
std::vector<Arg> SaleArguments(const CommandRecord& record);

} // namespace talven
