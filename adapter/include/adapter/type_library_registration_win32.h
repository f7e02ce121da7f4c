#pragma once

#include "adapter/driver_class_win32.h"
#include "adapter/registry_scope_win32.h"

#include <string>
#include <vector>

namespace talven::adapter {

// Writes the type library of the driver's description and registers it under TypeLib\{library}\1.0
// for the adapter's width, the class naming it, and its dispatch interface under Interface (with
// the type library and the system's marshaller of dispatch interfaces, as RegisterTypeLib writes
// it); nothing for a driver that describes nothing or cannot be loaded (it is refused when an object
// is made, with its reason). The file is written last, once every key is: a registration that
// fails before it leaves the file of the one before in place.
void RegisterTypeLibrary(const RegistryScope& scope, const DriverClass& driverClass, const std::wstring& classKey);

// Removes this width's registration and file; the library's key and the interface's go with the last
// width.
void UnregisterTypeLibrary(const RegistryScope& scope, const std::wstring& progId);

// The keys RegisterTypeLibrary may write for the ProgID, below the scope's root.
std::vector<std::wstring> TypeLibraryKeys(const RegistryScope& scope, const std::wstring& progId);

} // namespace talven::adapter
