#pragma once

#include "adapter/operation_description_win32.h"

#include "base/windows_win32.h"
#include <oleauto.h>

#include <vector>

namespace talven::adapter {

// The DISPID GetIDsOfNames gives an argument's name: its place among the operation's arguments, or
// DISPID_UNKNOWN for a name the operation has not. Names compare regardless of case.
DISPID ArgumentIdOf(const OperationDescription& operation, const wchar_t* name);

// A method call with named arguments (VBA's `price:=45.5`) as the same call with positional ones: each
// named argument in its place, an argument given neither way as omitted (VT_ERROR,
// DISP_E_PARAMNOTFOUND). The VARIANTs are the caller's, not copied. Throws ArgumentError
// (DISP_E_PARAMNOTFOUND) for a named argument that names no place or one already given.
class PositionalCall {
public:
    PositionalCall(const DISPPARAMS& call, const std::vector<ParamDescription>& params);
    PositionalCall(const PositionalCall&) = delete;
    PositionalCall& operator=(const PositionalCall&) = delete;

    const DISPPARAMS& Params() const { return params_; }
    // The caller's place in DISPPARAMS of an argument at this place of Params().
    UINT OriginalPosition(UINT position) const { return original_.at(position); }

private:
    std::vector<VARIANT> lastFirst_;
    std::vector<UINT> original_;
    DISPPARAMS params_{};
};

} // namespace talven::adapter
