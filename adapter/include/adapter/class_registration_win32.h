#pragma once

#include "adapter/driver_class_win32.h"
#include "base/windows_win32.h"

#include <optional>
#include <string>

namespace talven::adapter {

// Registers the class for the current user, under HKEY_CURRENT_USER\Software\Classes, which needs no
// administrator: the ProgID's class ID, the class with its ProgID, the driver library (the value
// "TalvenDriver" of the class's key) and the adapter as its in-process server. Apartment-threaded: COM
// calls each object on the thread that made it, one call at a time, as a driver expects to be called.
// Refuses a driver library that is not there; a failure half-way leaves nothing behind.
void RegisterDriverClass(const DriverClass& driverClass);

// Removes what RegisterDriverClass wrote for the ProgID, and only that: the ProgID's key stays when
// it names another class or holds anything else. A ProgID not registered is no failure.
void UnregisterDriverClass(const std::wstring& progId);

// The adapter's class of this class ID, read from the classes as COM sees them (HKEY_CLASSES_ROOT,
// the user's over the machine's); nothing when the class is not the adapter's.
std::optional<DriverClass> RegisteredDriverClass(const CLSID& classId);

} // namespace talven::adapter
