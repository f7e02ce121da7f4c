#include "adapter/module_lifetime_win32.h"

#include "adapter/com_error_win32.h"

#include <atomic>

namespace talven::adapter {
namespace {

// COM asks the DLL, not an object, whether it may be unloaded: the count of its live objects and
// server locks is process-wide by nature, the one global the adapter keeps. (Its module handle is
// found from an address inside it when needed, so no DllMain has to keep that.)
std::atomic<long> moduleUsers{0};

} // namespace

ModuleReference::ModuleReference() { ++moduleUsers; }

ModuleReference::~ModuleReference() { --moduleUsers; }

void LockModule() { ++moduleUsers; }

void UnlockModule() { --moduleUsers; }

bool ModuleInUse() { return moduleUsers > 0; }

std::wstring ModulePath()
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&ModulePath), &module))
        throw Win32Error(GetLastError());
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            throw Win32Error(GetLastError());
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

} // namespace talven::adapter
