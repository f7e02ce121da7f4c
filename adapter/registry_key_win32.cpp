#include "adapter/registry_key_win32.h"

#include "adapter/com_error_win32.h"

namespace talven::adapter {
namespace {

void Check(LSTATUS status)
{
    if (status != ERROR_SUCCESS)
        throw Win32Error(static_cast<DWORD>(status));
}

} // namespace

RegistryKey RegistryKey::Create(HKEY root, const std::wstring& path, REGSAM view)
{
    HKEY key = nullptr;
    Check(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE | view, nullptr, &key, nullptr));
    return RegistryKey(key);
}

std::optional<RegistryKey> RegistryKey::Open(HKEY root, const std::wstring& path, REGSAM view)
{
    HKEY key = nullptr;
    const LSTATUS status = RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key);
    if (status == ERROR_FILE_NOT_FOUND)
        return std::nullopt;
    Check(status);
    return RegistryKey(key);
}

RegistryKey::~RegistryKey()
{
    if (key_)
        RegCloseKey(key_);
}

RegistryKey::RegistryKey(RegistryKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }

void RegistryKey::SetText(const wchar_t* name, const std::wstring& value)
{
    Check(RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))));
}

std::optional<std::wstring> RegistryKey::Text(const wchar_t* name) const
{
    DWORD size = 0;
    for (;;) {
        std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        const LSTATUS status = RegGetValueW(key_, nullptr, name, RRF_RT_REG_SZ, nullptr, value.data(), &size);
        if (status == ERROR_FILE_NOT_FOUND || status == ERROR_UNSUPPORTED_TYPE)
            return std::nullopt;
        if (status == ERROR_MORE_DATA)
            continue;
        Check(status);
        value.resize(size / sizeof(wchar_t));
        while (!value.empty() && value.back() == L'\0')
            value.pop_back();
        return value;
    }
}

bool RegistryKey::Empty() const
{
    DWORD subkeys = 0;
    DWORD values = 0;
    Check(RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                           nullptr, nullptr));
    return subkeys == 0 && values == 0;
}

bool RegistryKey::HasSubkeys() const
{
    DWORD subkeys = 0;
    Check(RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr));
    return subkeys != 0;
}

// RegDeleteTree takes no view: the key is opened in the view, emptied, then deleted in it.
void DeleteRegistryTree(HKEY root, const std::wstring& path, REGSAM view)
{
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS | view, &key);
    if (status == ERROR_FILE_NOT_FOUND)
        return;
    Check(status);
    status = RegDeleteTreeW(key, nullptr);
    RegCloseKey(key);
    Check(status);
    status = RegDeleteKeyExW(root, path.c_str(), view, 0);
    if (status != ERROR_FILE_NOT_FOUND)
        Check(status);
}

std::vector<RegistryKey::Value> RegistryKey::Values() const
{
    DWORD count = 0;
    DWORD longestName = 0;
    DWORD longestData = 0;
    Check(RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName,
                           &longestData, nullptr, nullptr));
    std::vector<Value> values;
    for (DWORD i = 0; i < count; ++i) {
        Value value;
        value.name.resize(longestName + 1);
        value.data.resize(longestData);
        DWORD nameSize = longestName + 1;
        DWORD dataSize = longestData;
        Check(RegEnumValueW(key_, i, value.name.data(), &nameSize, nullptr, &value.type,
                            value.data.empty() ? nullptr : value.data.data(), &dataSize));
        value.name.resize(nameSize);
        value.data.resize(dataSize);
        values.push_back(std::move(value));
    }
    return values;
}

void RegistryKey::SetValue(const Value& value)
{
    Check(RegSetValueExW(key_, value.name.empty() ? nullptr : value.name.c_str(), 0, value.type,
                         value.data.empty() ? nullptr : value.data.data(), static_cast<DWORD>(value.data.size())));
}

std::vector<std::wstring> RegistryKey::SubkeyNames() const
{
    DWORD count = 0;
    DWORD longest = 0;
    Check(RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr));
    std::vector<std::wstring> names;
    for (DWORD i = 0; i < count; ++i) {
        std::wstring name(longest + 1, L'\0');
        DWORD size = longest + 1;
        Check(RegEnumKeyExW(key_, i, name.data(), &size, nullptr, nullptr, nullptr, nullptr));
        name.resize(size);
        names.push_back(std::move(name));
    }
    return names;
}

std::optional<RegistryTree> RegistryTree::Read(HKEY root, const std::wstring& path, REGSAM view)
{
    const std::optional<RegistryKey> key = RegistryKey::Open(root, path, view);
    if (!key)
        return std::nullopt;
    RegistryTree tree;
    tree.values_ = key->Values();
    for (const std::wstring& name : key->SubkeyNames()) {
        if (std::optional<RegistryTree> subkey = Read(root, path + L"\\" + name, view))
            tree.subkeys_.emplace_back(name, std::move(*subkey));
    }
    return tree;
}

void RegistryTree::Write(HKEY root, const std::wstring& path, REGSAM view) const
{
    RegistryKey key = RegistryKey::Create(root, path, view);
    for (const RegistryKey::Value& value : values_)
        key.SetValue(value);
    for (const auto& [name, subkey] : subkeys_)
        subkey.Write(root, path + L"\\" + name, view);
}

} // namespace talven::adapter
