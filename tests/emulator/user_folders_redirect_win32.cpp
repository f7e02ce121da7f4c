#include "tests/emulator/user_folders_redirect.h"

#include "base/user_folders.h"
#include "base/wide_text_win32.h"

#include "base/windows_win32.h"

#include <stdexcept>

namespace talven::emulator::testing {
namespace {

// The user's own entries for the known folders, which SHGetKnownFolderPath reads at every call. Wine
// implements neither SHSetKnownFolderPath nor SHSetFolderPath, which write here on Windows.
constexpr wchar_t UserShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr wchar_t Roaming[] = L"AppData";
constexpr wchar_t Local[] = L"Local AppData";

// As stored, "%USERPROFILE%" unexpanded.
std::optional<std::string> Entry(const wchar_t* name)
{
    DWORD size = 0;
    constexpr DWORD Flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
    if (RegGetValueW(HKEY_CURRENT_USER, UserShellFolders, name, Flags, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, UserShellFolders, name, Flags, nullptr, value.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    value.resize(size / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0')
        value.pop_back();
    return Utf8FromWide(value);
}

bool SetEntry(const wchar_t* name, const std::optional<std::wstring>& value)
{
    const LSTATUS status =
        value ? RegSetKeyValueW(HKEY_CURRENT_USER, UserShellFolders, name, REG_EXPAND_SZ, value->c_str(),
                                static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t)))
              : RegDeleteKeyValueW(HKEY_CURRENT_USER, UserShellFolders, name);
    return status == ERROR_SUCCESS;
}

std::optional<std::wstring> Wide(const std::optional<std::string>& value)
{
    return value ? std::optional<std::wstring>(WideFromUtf8(*value)) : std::nullopt;
}

} // namespace

UserFoldersRedirect::UserFoldersRedirect(const std::filesystem::path& config, const std::filesystem::path& data)
    : previousConfig_(Entry(Roaming)), previousData_(Entry(Local))
{
    if (!SetEntry(Roaming, config.native()) || !SetEntry(Local, data.native())) {
        SetEntry(Roaming, Wide(previousConfig_));
        throw std::runtime_error("cannot point the user's known folders at the profile");
    }
}

// The shell keeps a copy of every folder it resolved under "Shell Folders", which still names the
// profile now: resolving the folders again renews it.
UserFoldersRedirect::~UserFoldersRedirect()
{
    SetEntry(Roaming, Wide(previousConfig_));
    SetEntry(Local, Wide(previousData_));
    try {
        UserConfigHome();
        UserDataHome();
    } catch (const std::exception&) {
        // The folders are as they were; only the copy is stale.
    }
}

} // namespace talven::emulator::testing
