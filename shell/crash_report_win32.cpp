#include "shell/crash_report_win32.h"

#include "base/windows_win32.h"

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <iterator>

namespace talven {
namespace {

// Runs in a process that has just crashed: stack buffers and system calls only, nothing allocated.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* crash)
{
    const EXCEPTION_RECORD& record = *crash->ExceptionRecord;
    const auto code = static_cast<unsigned long>(record.ExceptionCode);
    // Where: the module that holds the failing instruction, and the offset in it.
    wchar_t module[MAX_PATH] = L"?";
    auto offset = reinterpret_cast<std::uintptr_t>(record.ExceptionAddress);
    HMODULE owner = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(record.ExceptionAddress), &owner)) {
        GetModuleFileNameW(owner, module, MAX_PATH);
        offset -= reinterpret_cast<std::uintptr_t>(owner);
    }
    const wchar_t* const separator = std::wcsrchr(module, L'\\');
    const wchar_t* const moduleName = separator ? separator + 1 : module;
    std::fprintf(stderr, "TALVEN: ended by exception %08lx in %ls+0x%llx\n", code, moduleName,
                 static_cast<unsigned long long>(offset));
    std::fflush(stderr);

    wchar_t reporter[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, reporter, MAX_PATH);
    wchar_t* const folderEnd = std::wcsrchr(reporter, L'\\');
    wchar_t command[3 * MAX_PATH] = {};
    if (length > 0 && length < MAX_PATH && folderEnd &&
        std::swprintf(folderEnd + 1, MAX_PATH - static_cast<std::size_t>(folderEnd + 1 - reporter), L"%ls",
                      CrashReporterName) > 0 &&
        std::swprintf(command, std::size(command), L"\"%ls\" %08lx \"%ls+0x%llx\" %lu", reporter, code, moduleName,
                      static_cast<unsigned long long>(offset), static_cast<unsigned long>(GetCurrentProcessId())) > 0) {
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        if (CreateProcessW(reporter, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

void ReportCrashes()
{
    // Never the system's own box, which would wait for someone at an unattended machine.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(&ReportCrash);
}

} // namespace talven
