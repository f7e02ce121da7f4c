#include "adapter/driver_class_win32.h"

#include "adapter/com_error_win32.h"
#include "adapter/module_lifetime_win32.h"

namespace talven::adapter {
namespace {

constexpr std::wstring_view Blanks = L" \t";

std::wstring_view Trimmed(std::wstring_view text)
{
    const std::size_t first = text.find_first_not_of(Blanks);
    if (first == std::wstring_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

bool AsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

std::wstring FullPath(const std::wstring& path)
{
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        throw Win32Error(GetLastError());
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed)
        throw Win32Error(length == 0 ? GetLastError() : ERROR_BAD_PATHNAME);
    full.resize(length);
    return full;
}

} // namespace

bool ValidProgId(std::wstring_view progId)
{
    if (progId.empty() || progId.size() > 39 || !AsciiLetter(progId.front()))
        return false;
    for (wchar_t c : progId) {
        if (!AsciiLetter(c) && !(c >= L'0' && c <= L'9') && c != L'.')
            return false;
    }
    return true;
}

DriverClass DriverClassBesideAdapter(const std::wstring& progId)
{
    const std::wstring adapter = ModulePath();
    return {progId, adapter.substr(0, adapter.find_last_of(L"\\/") + 1) + progId + L".dll"};
}

namespace {

DriverClass DriverClassOfProgId(std::wstring_view text)
{
    if (text.empty())
        return DriverClassBesideAdapter(DefaultProgId);
    const std::size_t blank = text.find_first_of(Blanks);
    const std::wstring progId(text.substr(0, blank));
    if (!ValidProgId(progId))
        throw ComError(E_INVALIDARG);
    if (blank == std::wstring_view::npos)
        return DriverClassBesideAdapter(progId);
    return {progId, FullPath(std::wstring(Trimmed(text.substr(blank))))};
}

} // namespace

DriverClass DriverClassOfCommand(std::wstring_view command)
{
    constexpr std::wstring_view Machine = L"machine:";
    std::wstring_view text = Trimmed(command);
    const bool machine = text.size() >= Machine.size() &&
                         CompareStringOrdinal(text.data(), static_cast<int>(Machine.size()), Machine.data(),
                                              static_cast<int>(Machine.size()), TRUE) == CSTR_EQUAL;
    if (machine)
        text = Trimmed(text.substr(Machine.size()));
    DriverClass driverClass = DriverClassOfProgId(text);
    driverClass.machine = machine;
    return driverClass;
}

} // namespace talven::adapter
