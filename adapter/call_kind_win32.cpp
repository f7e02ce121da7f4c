#include "adapter/call_kind_win32.h"

#include "adapter/com_error_win32.h"
#include "talven/driver.h"

namespace talven::adapter {

std::int32_t DriverCallKind(WORD flags, const DISPPARAMS& params)
{
    if (flags & DISPATCH_PROPERTYPUT) {
        if (params.cArgs != 1)
            throw ComError(DISP_E_BADPARAMCOUNT);
        if (params.cNamedArgs != 1 || params.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            throw ComError(DISP_E_PARAMNOTFOUND);
        return TALVEN_CALL_PROPERTY_PUT;
    }
    if (params.cNamedArgs != 0)
        throw ComError(DISP_E_NONAMEDARGS);
    if ((flags & DISPATCH_PROPERTYGET) && params.cArgs == 0)
        return TALVEN_CALL_METHOD_OR_GET;
    if (flags & DISPATCH_METHOD)
        return TALVEN_CALL_METHOD;
    throw ComError(DISP_E_MEMBERNOTFOUND);
}

} // namespace talven::adapter
