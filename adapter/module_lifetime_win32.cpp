#include "adapter/module_lifetime_win32.h"

#include "adapter/com_error_win32.h"

namespace talven::adapter {
namespace {

// The adapter's module, found from an address inside it, so that no DllMain has to keep its handle.
HMODULE ModuleOfAdapter(DWORD flags)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | flags, reinterpret_cast<LPCWSTR>(&ModuleOfAdapter),
                            &module))
        throw Win32Error(GetLastError());
    return module;
}

} // namespace

void KeepModuleLoaded() { ModuleOfAdapter(GET_MODULE_HANDLE_EX_FLAG_PIN); }

std::wstring ModulePath()
{
    const HMODULE module = ModuleOfAdapter(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT);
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
