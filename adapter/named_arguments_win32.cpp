#include "adapter/named_arguments_win32.h"

#include "adapter/call_arguments_win32.h"

#include <algorithm>
#include <optional>

namespace talven::adapter {

DISPID ArgumentIdOf(const OperationDescription& operation, const wchar_t* name)
{
    if (!name)
        return DISPID_UNKNOWN;
    const int length = static_cast<int>(wcslen(name));
    for (std::size_t i = 0; i < operation.params.size(); ++i) {
        const std::wstring& known = operation.params[i].name;
        if (CompareStringOrdinal(known.data(), static_cast<int>(known.size()), name, length, TRUE) == CSTR_EQUAL)
            return static_cast<DISPID>(i);
    }
    return DISPID_UNKNOWN;
}

PositionalCall::PositionalCall(const DISPPARAMS& call, const std::vector<ParamDescription>& params)
{
    if (call.cNamedArgs > call.cArgs || !call.rgdispidNamedArgs)
        throw ComError(E_INVALIDARG);
    const UINT positional = call.cArgs - call.cNamedArgs;
    const std::size_t count = std::max<std::size_t>(params.size(), positional);
    // In the caller's order first: slot j holds the argument for parameter j.
    std::vector<std::optional<UINT>> from(count);
    for (UINT j = 0; j < positional; ++j)
        from[j] = call.cArgs - 1 - j;
    for (UINT i = 0; i < call.cNamedArgs; ++i) {
        const DISPID id = call.rgdispidNamedArgs[i];
        if (id < static_cast<DISPID>(positional) || static_cast<std::size_t>(id) >= count ||
            from[static_cast<std::size_t>(id)])
            throw ArgumentError(DISP_E_PARAMNOTFOUND, i);
        from[static_cast<std::size_t>(id)] = i;
    }
    lastFirst_.resize(count);
    original_.resize(count);
    for (std::size_t j = 0; j < count; ++j) {
        VARIANT& slot = lastFirst_[count - 1 - j];
        original_[count - 1 - j] = from[j].value_or(static_cast<UINT>(j));
        if (from[j]) {
            slot = call.rgvarg[*from[j]];
        } else {
            VariantInit(&slot);
            V_VT(&slot) = VT_ERROR;
            V_ERROR(&slot) = DISP_E_PARAMNOTFOUND;
        }
    }
    params_ = DISPPARAMS{lastFirst_.data(), nullptr, static_cast<UINT>(count), 0};
}

} // namespace talven::adapter
