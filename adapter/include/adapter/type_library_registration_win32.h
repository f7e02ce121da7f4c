#pragma once

#include "adapter/driver_class_win32.h"
#include "adapter/registry_scope_win32.h"

#include <string>

namespace talven::adapter {

// Writes the type library of the driver's description and registers it under TypeLib\{library}\1.0
// for the adapter's width, the class naming it; nothing for a driver that describes nothing or cannot
// be loaded (it is refused when an object is made, with its reason).
void RegisterTypeLibrary(const RegistryScope& scope, const DriverClass& driverClass, const std::wstring& classKey);

// Removes this width's registration and file; the library's key goes with the last width.
void UnregisterTypeLibrary(const RegistryScope& scope, const std::wstring& progId);

} // namespace talven::adapter
