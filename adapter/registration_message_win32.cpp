#include "adapter/registration_message_win32.h"

#include "base/windows_win32.h"
#include <shellapi.h>

#include <string_view>

namespace talven::adapter {
namespace {

bool SameText(std::wstring_view a, std::wstring_view b)
{
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

bool RunByRegsvr32()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring_view program(path, length);
    const std::size_t slash = program.find_last_of(L"\\/");
    return SameText(program.substr(slash == std::wstring_view::npos ? 0 : slash + 1), L"regsvr32.exe");
}

bool ToldToBeSilent()
{
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments)
        return false;
    bool silent = false;
    for (int i = 1; i < count; ++i)
        silent = silent || SameText(arguments[i], L"/s") || SameText(arguments[i], L"-s");
    LocalFree(arguments);
    return silent;
}

} // namespace

void TellRegsvr32User(const std::wstring& text)
{
    if (!RunByRegsvr32() || ToldToBeSilent())
        return;
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) {
        MessageBoxW(nullptr, text.c_str(), L"TALVEN", MB_OK | MB_ICONERROR);
        return;
    }
    const std::wstring line = text + L"\r\n";
    DWORD written = 0;
    DWORD mode = 0;
    if (GetConsoleMode(output, &mode)) {
        WriteConsoleW(output, line.c_str(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
    const UINT codePage = GetConsoleOutputCP();
    const int size = WideCharToMultiByte(codePage, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr,
                                         nullptr);
    std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(codePage, 0, line.c_str(), static_cast<int>(line.size()), bytes.data(), size, nullptr, nullptr);
    WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

} // namespace talven::adapter
