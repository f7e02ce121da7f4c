#pragma once

#include "base/windows_win32.h"
#include <oleauto.h>

#include <cstdint>

namespace talven::adapter {

// The driver's call kind for Invoke's flags: a property put (its one argument named
// DISPID_PROPERTYPUT) is PROPERTY_PUT; a get without arguments, alone or with DISPATCH_METHOD, is
// METHOD_OR_GET, as the driver cannot tell the two apart; any other method call is METHOD. Throws
// ComError for what no driver call is: a put of another shape, named arguments, an indexed get.
std::int32_t DriverCallKind(WORD flags, const DISPPARAMS& params);

} // namespace talven::adapter
