#pragma once

#include "shell/settings_store.h"

#include <map>
#include <optional>
#include <string>

namespace talven::testing {

// Values of every type the reading rules know, which the INI file cannot all express.
class MemoryMedium : public SettingsMedium {
public:
    std::map<std::string, StoredValue> values;
    std::optional<StoredValue> Read(const std::string&, const std::string& name) override
    {
        const auto found = values.find(name);
        return found == values.end() ? std::nullopt : std::optional<StoredValue>(found->second);
    }
    void Write(const std::string&, const std::string& name, const std::string& text) override
    {
        values[name] = {StoredValue::Type::Text, text};
    }
    std::string Where(const std::string& key) const override { return key; }
};

} // namespace talven::testing
