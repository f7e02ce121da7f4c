#pragma once

#include "adapter/driver_library_win32.h"
#include "adapter/owned_variant_win32.h"

#include <string>

namespace talven::adapter {

// A successful call's result as a VARIANT: NUMBER is VT_I4, TEXT VT_BSTR, NULL VT_NULL, EMPTY
// VT_EMPTY. Throws ComError(DISP_E_BADVARTYPE) for a kind the driver interface does not have.
OwnedVariant ResultVariant(const DriverAnswer& answer);

// An exception as Automation reports one: the ProgID as its source, the description (the driver's,
// or the adapter's own), the status it stands for.
void FillException(EXCEPINFO& info, const std::wstring& progId, const char* description, HRESULT code = E_FAIL);

// The status a driver's failure code becomes.
HRESULT FailureStatus(std::uint32_t code);

} // namespace talven::adapter
