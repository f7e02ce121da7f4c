#pragma once

#include "base/wide_text_win32.h"
#include "tests/windows/test_com_server_registration_win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace talven::testing {

inline std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring program(path);
    return program.substr(0, program.find_last_of(L"\\/") + 1);
}

inline std::wstring AdapterPath() { return ProgramFolder() + L"talven-com-adapter.dll"; }
inline std::wstring TestDriverPath() { return ProgramFolder() + L"talven_adapter_test_driver.dll"; }
inline std::wstring OtherAbiDriverPath() { return ProgramFolder() + L"talven_adapter_test_driver_abi2.dll"; }
// A copy of the adapter with a copy of the tests' driver beside it as "VELDRIX.TALVEN.dll".
inline std::wstring DefaultLayoutFolder() { return ProgramFolder() + L"adapter-default\\"; }

// regsvr32 as a user runs it, silent (/s: no message box to close), on the adapter; its exit status.
inline DWORD Regsvr32(const std::wstring& arguments, const std::wstring& adapter = AdapterPath())
{
    std::wstring command = L"regsvr32.exe /s " + arguments + L" \"" + adapter + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return static_cast<DWORD>(-1);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}

// The arguments that register a ProgID with its driver, and that unregister it.
inline std::wstring InstallArguments(const std::wstring& progId, const std::wstring& driver)
{
    return L"/n /i:\"" + progId + L" " + driver + L"\"";
}
inline std::wstring UninstallArguments(const std::wstring& progId) { return L"/u /n /i:\"" + progId + L"\""; }

// A text value under HKEY_CURRENT_USER\Software\Classes, empty when there is none.
inline std::wstring UserClassText(const std::wstring& key, const wchar_t* name = nullptr)
{
    wchar_t value[1024] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, (L"Software\\Classes\\" + key).c_str(), name, RRF_RT_REG_SZ, nullptr, value,
                     &size) != ERROR_SUCCESS)
        return {};
    return value;
}

inline void DescribeKey(HKEY key, const std::wstring& path, std::vector<std::wstring>& lines)
{
    lines.push_back(path);
    DWORD subkeys = 0, longestSubkey = 0, values = 0, longestName = 0, longestData = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &longestSubkey, nullptr, &values, &longestName,
                     &longestData, nullptr, nullptr);
    for (DWORD i = 0; i < values; ++i) {
        std::wstring name(longestName + 1, L'\0');
        std::vector<BYTE> data(longestData + 2);
        DWORD nameSize = longestName + 1, dataSize = longestData + 2, type = 0;
        if (RegEnumValueW(key, i, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize) != ERROR_SUCCESS)
            continue;
        name.resize(nameSize);
        std::wstring line = path + L" [" + name + L"] type " + std::to_wstring(type) + L":";
        for (DWORD b = 0; b < dataSize; ++b)
            line += L" " + std::to_wstring(data[b]);
        lines.push_back(line);
    }
    for (DWORD i = 0; i < subkeys; ++i) {
        std::wstring name(longestSubkey + 1, L'\0');
        DWORD nameSize = longestSubkey + 1;
        if (RegEnumKeyExW(key, i, name.data(), &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            continue;
        name.resize(nameSize);
        HKEY subkey = nullptr;
        if (RegOpenKeyExW(key, name.c_str(), 0, KEY_READ, &subkey) == ERROR_SUCCESS) {
            DescribeKey(subkey, path + L"\\" + name, lines);
            RegCloseKey(subkey);
        }
    }
}

// Every key and value under HKEY_CURRENT_USER\Software\Classes, a line each. The classes' folders
// are made first: Windows always has them, a fresh Wine prefix has not.
inline std::string UserClassesSnapshot()
{
    HKEY classes = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID", 0, nullptr, 0, KEY_READ, nullptr, &classes, nullptr);
    RegCloseKey(classes);
    std::vector<std::wstring> lines;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, KEY_READ, &classes) == ERROR_SUCCESS) {
        DescribeKey(classes, L"Software\\Classes", lines);
        RegCloseKey(classes);
    }
    std::sort(lines.begin(), lines.end());
    std::wstring text;
    for (const std::wstring& line : lines)
        text += line + L"\n";
    return Utf8FromWide(text);
}

// Wine looks COM classes up in the machine's part of the registry only; Windows merges in the user's,
// where the adapter registers them. So under Wine what the adapter wrote for the ProgID is copied to
// the machine's part while this object lives.
class MachineCopyOfUserClass {
public:
    explicit MachineCopyOfUserClass(const std::wstring& progId)
    {
        if (!UnderWine())
            return;
        // A ProgID not registered would name "CLSID\", and its removal every machine class.
        const std::wstring classId = UserClassText(progId + L"\\CLSID");
        if (classId.empty()) {
            ADD_FAILURE() << Utf8FromWide(progId) << " is not registered for the user";
            return;
        }
        keys_ = {progId, L"CLSID\\" + classId};
        for (const std::wstring& key : keys_) {
            HKEY from = nullptr;
            HKEY to = nullptr;
            if (RegOpenKeyExW(HKEY_CURRENT_USER, (L"Software\\Classes\\" + key).c_str(), 0, KEY_READ, &from) ==
                    ERROR_SUCCESS &&
                RegCreateKeyExW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\" + key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                nullptr, &to, nullptr) == ERROR_SUCCESS) {
                EXPECT_EQ(RegCopyTreeW(from, nullptr, to), ERROR_SUCCESS);
            }
            RegCloseKey(from);
            RegCloseKey(to);
        }
    }
    ~MachineCopyOfUserClass()
    {
        for (const std::wstring& key : keys_)
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\" + key).c_str());
    }
    MachineCopyOfUserClass(const MachineCopyOfUserClass&) = delete;
    MachineCopyOfUserClass& operator=(const MachineCopyOfUserClass&) = delete;

private:
    std::vector<std::wstring> keys_;
};

// A ProgID registered by regsvr32 with its driver library, while the object lives.
class RegisteredProgId {
public:
    RegisteredProgId(std::wstring progId, const std::wstring& driver) : progId_(std::move(progId))
    {
        EXPECT_EQ(Regsvr32(InstallArguments(progId_, driver)), 0u) << Utf8FromWide(progId_);
        machineCopy_ = std::make_unique<MachineCopyOfUserClass>(progId_);
    }
    ~RegisteredProgId()
    {
        machineCopy_.reset();
        EXPECT_EQ(Regsvr32(UninstallArguments(progId_)), 0u) << Utf8FromWide(progId_);
    }
    RegisteredProgId(const RegisteredProgId&) = delete;
    RegisteredProgId& operator=(const RegisteredProgId&) = delete;

private:
    std::wstring progId_;
    std::unique_ptr<MachineCopyOfUserClass> machineCopy_;
};

} // namespace talven::testing
