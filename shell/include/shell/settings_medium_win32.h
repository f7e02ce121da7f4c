#pragma once

#include "shell/settings_store.h"

namespace talven {

// The settings in the current user's registry: every call opens (creating it when missing) the key
// under HKEY_CURRENT_USER, does its one read or write and closes the key again.
class Win32SettingsMedium : public SettingsMedium {
public:
    std::optional<StoredValue> Read(const std::string& key, const std::string& name) override;
    void Write(const std::string& key, const std::string& name, const std::string& text) override;
    std::string Where(const std::string& key) const override { return "HKEY_CURRENT_USER\\" + key; }
};

} // namespace talven
