#include "adapter/operation_description_win32.h"

#include "base/wide_text_win32.h"

namespace talven::adapter {
namespace {

std::wstring Wide(const char* text) { return text ? WideFromUtf8(text) : std::wstring(); }

} // namespace

DriverDescription CopyDescription(const talven_operation_info* operations, std::int32_t count)
{
    DriverDescription description;
    if (!operations || count <= 0)
        return description;
    for (std::int32_t i = 0; i < count; ++i) {
        const talven_operation_info& info = operations[i];
        if (!info.name || !*info.name)
            continue;
        OperationDescription& operation = description.emplace_back();
        operation.name = Wide(info.name);
        operation.forms = info.forms;
        operation.resultKind = info.result_kind;
        operation.help = Wide(info.help);
        for (std::int32_t p = 0; info.params && p < info.param_count; ++p) {
            const talven_param_info& param = info.params[p];
            ParamDescription& own = operation.params.emplace_back();
            own.name = param.name && *param.name ? Wide(param.name) : L"arg" + std::to_wstring(p + 1);
            own.kind = param.kind;
            if (param.default_value)
                own.byDefault = param.default_value;
        }
    }
    return description;
}

} // namespace talven::adapter
