/*
 * Finds the driver library from the folder of the running program, loads it with LoadLibraryW and
 * fills the function pointers of DriverLibrary from its exports; a failed load or a missing export
 * ends in a runtime_error.
 */
#include "tests/emulator/printer_harness.h"

#include "base/wide_text_win32.h"

#include "base/windows_win32.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace talven::emulator::testing {
namespace {

template <class F>
F Symbol(void* handle, const char* name)
{
    const FARPROC symbol = GetProcAddress(static_cast<HMODULE>(handle), name);
    if (!symbol)
        throw std::runtime_error(std::string("missing export ") + name);
    return reinterpret_cast<F>(reinterpret_cast<void*>(symbol));
}

// VIRTUAL_PRINTER_LIBRARY is relative to the test program's folder, as the build tree lays them out:
// the Unix path of the build means nothing to Windows. LoadLibraryW wants backslashes.
std::wstring LibraryPath()
{
    std::wstring program(MAX_PATH, L'\0');
    DWORD length = 0;
    // A return equal to the buffer size means the path was cut off, so the buffer doubles until
    // the path fits with its terminator.
    while ((length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()))) == program.size())
        program.resize(program.size() * 2);
    // Keeps the last backslash, so that the relative path can follow directly: in C:\t\x.exe it is
    // at index 4, and 5 characters stay.
    program.resize(program.find_last_of(L'\\', length) + 1);
    std::wstring path = program + WideFromUtf8(VIRTUAL_PRINTER_LIBRARY);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

} // namespace

DriverLibrary::DriverLibrary()
{
    const std::wstring path = LibraryPath();
    handle = LoadLibraryW(path.c_str());
    if (!handle) {
        // Read before the conversions below, whose own system calls could replace the code.
        const DWORD error = GetLastError();
        throw std::runtime_error(Utf8FromWide(path) + ": " + SystemMessageText(error).value_or(std::to_string(error)));
    }
    abiVersion = Symbol<decltype(abiVersion)>(handle, "talven_driver_abi_version");
    create = Symbol<decltype(create)>(handle, "talven_driver_create");
    call = Symbol<decltype(call)>(handle, "talven_driver_call");
    free = Symbol<decltype(free)>(handle, "talven_driver_free");
    release = Symbol<decltype(release)>(handle, "talven_driver_release");
    operations = Symbol<decltype(operations)>(handle, "talven_driver_operations");
}

DriverLibrary::~DriverLibrary() { FreeLibrary(static_cast<HMODULE>(handle)); }

} // namespace talven::emulator::testing
