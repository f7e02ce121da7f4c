#pragma once

#include "base/windows_win32.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talven::adapter {

// An open registry key, closed with the object. Failures throw ComError. `view` is 0 (the process's
// own) or KEY_WOW64_32KEY / KEY_WOW64_64KEY, the registry view of a width.
class RegistryKey {
public:
    // The key, made with any missing parents, open for writing.
    static RegistryKey Create(HKEY root, const std::wstring& path, REGSAM view = 0);
    // The key open for reading, or nothing when it does not exist.
    static std::optional<RegistryKey> Open(HKEY root, const std::wstring& path, REGSAM view = 0);

    ~RegistryKey();
    RegistryKey(RegistryKey&& other) noexcept;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    RegistryKey& operator=(RegistryKey&&) = delete;

    // A text value; a null name is the key's default value.
    void SetText(const wchar_t* name, const std::wstring& value);
    // A text value, or nothing when there is none.
    std::optional<std::wstring> Text(const wchar_t* name) const;
    // Neither values nor subkeys.
    bool Empty() const;
    bool HasSubkeys() const;

    // Any value, as the registry holds it.
    struct Value {
        std::wstring name;
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
    };
    std::vector<Value> Values() const;
    void SetValue(const Value& value);
    std::vector<std::wstring> SubkeyNames() const;

private:
    explicit RegistryKey(HKEY key) : key_(key) {}
    HKEY key_;
};

// Deletes a key with everything below it, in the view; a key that is not there is no failure.
void DeleteRegistryTree(HKEY root, const std::wstring& path, REGSAM view = 0);

// A key with its values and subkeys as they were read, to be put back where they were.
class RegistryTree {
public:
    // The key's tree, or nothing when the key does not exist.
    static std::optional<RegistryTree> Read(HKEY root, const std::wstring& path, REGSAM view = 0);
    // Writes the tree at the path, over whatever is there.
    void Write(HKEY root, const std::wstring& path, REGSAM view = 0) const;

private:
    std::vector<RegistryKey::Value> values_;
    std::vector<std::pair<std::wstring, RegistryTree>> subkeys_;
};

} // namespace talven::adapter
