#pragma once

#include <string>

namespace talven::adapter {

// Held by every COM object of the DLL, so that DllCanUnloadNow knows whether its code is still in use.
class ModuleReference {
public:
    ModuleReference();
    ~ModuleReference();
    ModuleReference(const ModuleReference&) = delete;
    ModuleReference& operator=(const ModuleReference&) = delete;
};

// IClassFactory::LockServer's locks, which keep the DLL loaded as an object does.
void LockModule();
void UnlockModule();

// Whether any object or lock of the DLL is alive.
bool ModuleInUse();

// The adapter DLL's own file, the in-process server its registration names.
std::wstring ModulePath();

} // namespace talven::adapter
