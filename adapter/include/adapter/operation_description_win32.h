#pragma once

#include "talven/driver.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talven::adapter {

// One argument of a described operation (talven_param_info), its name in UTF-16 for COM.
struct ParamDescription {
    std::wstring name;
    std::int32_t kind = TALVEN_ARG_TEXT;
    std::optional<std::string> byDefault; // what an omitted argument takes; none: it must be given
};

// One operation a driver library describes (talven_operation_info).
struct OperationDescription {
    std::wstring name;
    std::int32_t forms = TALVEN_FORM_METHOD;
    std::int32_t resultKind = TALVEN_RESULT_EMPTY;
    std::vector<ParamDescription> params;
    std::wstring help;
};

// What the library's talven_driver_operations gives, copied; empty for a library without it.
using DriverDescription = std::vector<OperationDescription>;

DriverDescription CopyDescription(const talven_operation_info* operations, std::int32_t count);

} // namespace talven::adapter
