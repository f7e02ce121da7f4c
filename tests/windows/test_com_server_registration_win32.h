#pragma once

#include "base/windows_win32.h"

#include <string>
#include <vector>

namespace talven::testing {

// The class of test_com_server_win32.cpp, and one registered with a server file that does not exist.
inline constexpr const wchar_t* TestServerClass = L"{6C1E3B52-8F0D-4B7A-9E61-2D5A7C3F9B10}";
inline constexpr const wchar_t* MissingServerClass = L"{6C1E3B52-8F0D-4B7A-9E61-2D5A7C3F9B11}";

inline bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// Classes are registered for the current user, as a driver's installer may do. Wine looks classes
// up in the machine's part of the registry only (Windows merges the user's in), so there they are
// registered in both.
inline std::vector<HKEY> ClassRoots()
{
    std::vector<HKEY> roots{HKEY_CURRENT_USER};
    if (UnderWine())
        roots.push_back(HKEY_LOCAL_MACHINE);
    return roots;
}

// The test server's file, beside the test program.
inline std::wstring TestServerPath()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring program(path);
    return program.substr(0, program.find_last_of(L"\\/") + 1) + L"talven_test_com_server.dll";
}

// A ProgID registered for a class and its in-process server while it lives.
class RegisteredClass {
public:
    RegisteredClass(std::wstring progId, std::wstring classId, const std::wstring& server)
        : progId_(std::move(progId)), classId_(std::move(classId))
    {
        SetDefault(progId_ + L"\\CLSID", nullptr, classId_);
        SetDefault(L"CLSID\\" + classId_ + L"\\InprocServer32", nullptr, server);
        SetDefault(L"CLSID\\" + classId_ + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
    }
    ~RegisteredClass()
    {
        for (HKEY root : ClassRoots()) {
            RegDeleteTreeW(root, (L"Software\\Classes\\" + progId_).c_str());
            RegDeleteTreeW(root, (L"Software\\Classes\\CLSID\\" + classId_).c_str());
        }
    }
    RegisteredClass(const RegisteredClass&) = delete;
    RegisteredClass& operator=(const RegisteredClass&) = delete;

private:
    static void SetDefault(const std::wstring& key, const wchar_t* name, const std::wstring& value)
    {
        for (HKEY root : ClassRoots())
            RegSetKeyValueW(root, (L"Software\\Classes\\" + key).c_str(), name, REG_SZ, value.c_str(),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }

    std::wstring progId_;
    std::wstring classId_;
};

} // namespace talven::testing
