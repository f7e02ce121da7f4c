#pragma once

#include <string>

namespace talven::adapter {

// Keeps the adapter DLL in the process until the process ends, once it has served a class: it is
// linked statically against libstdc++, and each load and free of such a DLL leaks a TLS index in its
// caller, so a caller that ends its COM apartment after every object (COM frees an in-process server
// at the apartment's end, whatever DllCanUnloadNow says) would run out of them. The drivers it
// serves stay loaded for the same reason (LoadedDriverAt), and they are code the adapter points into.
void KeepModuleLoaded();

// The adapter DLL's own file, the in-process server its registration names.
std::wstring ModulePath();

} // namespace talven::adapter
