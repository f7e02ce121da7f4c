#pragma once

#include "adapter/driver_class_win32.h"
#include "base/windows_win32.h"

#include <optional>
#include <string>

namespace talven::adapter {

// Registers the class, for the current user under HKEY_CURRENT_USER\Software\Classes, which needs no
// administrator, or for the machine under HKEY_LOCAL_MACHINE\Software\Classes (driverClass.machine),
// in the registry view of the adapter's own width either way: the ProgID's class ID, the class with
// its ProgID, the driver library (the value "TalvenDriver" of the class's key) and the adapter as its
// in-process server.
//
// No ThreadingModel: a class without one is single-threaded, so COM creates and calls every object
// of it on the process's main apartment thread, as the driver interface's one-thread rule asks; a
// caller on another thread gets a proxy to it.
//
// A driver library that describes its operations gets a type library, written beside the adapter
// (machine) or into the user's local data folder, "<ProgID>.<win32|win64>.tlb", and registered under
// TypeLib for its width, with the class naming it.
//
// Refuses a driver file that is not there or is no DLL of the adapter's width, naming it (the text in
// the caller's error info); a failure half-way leaves nothing behind.
void RegisterDriverClass(const DriverClass& driverClass);

// Removes what RegisterDriverClass wrote for the ProgID in that scope and width, and only that: the
// ProgID's key stays while the other width's class is registered, or when it names another class or
// holds anything else. A ProgID not registered is no failure.
void UnregisterDriverClass(const std::wstring& progId, bool machine = false);

// The adapter's class of this class ID, read from the classes as COM sees them (HKEY_CLASSES_ROOT,
// the user's over the machine's); nothing when the class is not the adapter's.
std::optional<DriverClass> RegisteredDriverClass(const CLSID& classId);

} // namespace talven::adapter
