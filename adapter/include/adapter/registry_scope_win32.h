#pragma once

#include "base/windows_win32.h"

#include <string>

namespace talven::adapter {

// Where a registration lives: the user's classes or the machine's, in one width's registry view.
struct RegistryScope {
    HKEY root;
    REGSAM view; // KEY_WOW64_32KEY or KEY_WOW64_64KEY
    std::wstring classes = L"Software\\Classes\\";
};

#ifdef _WIN64
inline constexpr REGSAM OwnView = KEY_WOW64_64KEY;
inline constexpr REGSAM OtherView = KEY_WOW64_32KEY;
inline constexpr const wchar_t* OwnWidth = L"win64";
#else
inline constexpr REGSAM OwnView = KEY_WOW64_32KEY;
inline constexpr REGSAM OtherView = KEY_WOW64_64KEY;
inline constexpr const wchar_t* OwnWidth = L"win32";
#endif

inline RegistryScope ScopeOf(bool machine) { return {machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, OwnView}; }

} // namespace talven::adapter
