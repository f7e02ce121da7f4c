#include "shell/settings_medium_win32.h"

#include "base/error.h"
#include "base/wide_text_win32.h"

#include "base/windows_win32.h"

#include <vector>

namespace talven {
namespace {

// The key for one access, created when it does not exist yet, for a read as much as for a write.
class SettingsKeyAccess {
public:
    explicit SettingsKeyAccess(const std::string& path)
    {
        opened_ = RegCreateKeyExW(HKEY_CURRENT_USER, WideFromUtf8(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &key_, nullptr) == ERROR_SUCCESS;
    }
    ~SettingsKeyAccess()
    {
        if (opened_)
            RegCloseKey(key_);
    }
    SettingsKeyAccess(const SettingsKeyAccess&) = delete;
    SettingsKeyAccess& operator=(const SettingsKeyAccess&) = delete;

    bool Opened() const { return opened_; }
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
    bool opened_ = false;
};

StoredValue::Type TypeOf(DWORD type)
{
    switch (type) {
    case REG_SZ:
        return StoredValue::Type::Text;
    case REG_EXPAND_SZ:
        return StoredValue::Type::ExpandText;
    default:
        return StoredValue::Type::Other;
    }
}

// A text's data are UTF-16 units; any other type's data stay the bytes they are.
std::string DataOf(DWORD type, const std::vector<BYTE>& bytes)
{
    if (TypeOf(type) == StoredValue::Type::Other)
        return std::string(bytes.begin(), bytes.end());
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(text.size() * sizeof(wchar_t)),
              reinterpret_cast<BYTE*>(text.data()));
    return Utf8FromWide(text);
}

} // namespace

std::optional<StoredValue> Win32SettingsMedium::Read(const std::string& key, const std::string& name)
{
    const SettingsKeyAccess access(key);
    // A key that can be neither opened nor created holds no value: the caller's default stands.
    if (!access.Opened())
        return std::nullopt;
    const std::wstring valueName = WideFromUtf8(name);
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(access.Get(), valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::vector<BYTE> bytes(size);
    DWORD got = size;
    if (size > 0 &&
        RegQueryValueExW(access.Get(), valueName.c_str(), nullptr, &type, bytes.data(), &got) != ERROR_SUCCESS)
        throw Error(FormatMessage("Failed to get data for '%s'", name));
    bytes.resize(got);
    return StoredValue{TypeOf(type), DataOf(type, bytes)};
}

void Win32SettingsMedium::Write(const std::string& key, const std::string& name, const std::string& text)
{
    const SettingsKeyAccess access(key);
    if (!access.Opened())
        throw Error(FormatMessage("Failed to create key %s", ""));
    const std::wstring data = WideFromUtf8(text);
    // The stored length counts the terminating zero.
    const auto size = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
    if (RegSetValueExW(access.Get(), WideFromUtf8(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       size) != ERROR_SUCCESS)
        throw Error(FormatMessage("Failed to set data for '%s'", name));
}

} // namespace talven
