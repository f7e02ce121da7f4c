#pragma once

#include <optional>
#include <string>

namespace talven {

// "Software\CoolTrayIcon\TALVEN": the one key every setting lives in.
inline constexpr const char* SettingsKey = "Software\\CoolTrayIcon\\TALVEN";

// A value as the medium holds it: its type and its raw data (which may hold zero characters).
struct StoredValue {
    enum class Type { Text, ExpandText, Other };
    Type type = Type::Text;
    std::string data;
};

// Where the values live: opened and closed again inside every call.
class SettingsMedium {
public:
    virtual ~SettingsMedium() = default;
    // Nothing when the value is absent. Throws "Failed to get data for '%s'" when it vanishes mid-read.
    virtual std::optional<StoredValue> Read(const std::string& key, const std::string& name) = 0;
    // Stores text. Throws "Failed to create key %s" (empty name) or "Failed to set data for '%s'".
    virtual void Write(const std::string& key, const std::string& name, const std::string& text) = 0;
    // Where the key's values are kept, as a person finds them (the file, the registry key).
    virtual std::string Where(const std::string& key) const = 0;
};

// A stored value of the wrong form: names the setting, where it is kept and the value, then what the
// conversion said.
std::string BadSettingMessage(const SettingsMedium& medium, const std::string& key, const std::string& name,
                              const std::string& value, const std::string& reason);

bool ReadSettingBool(SettingsMedium& medium, const std::string& key, const std::string& name, bool defaultValue);
std::string ReadSettingString(SettingsMedium& medium, const std::string& key, const std::string& name,
                              const std::string& defaultValue);
void WriteSettingBool(SettingsMedium& medium, const std::string& key, const std::string& name, bool value);
void WriteSettingString(SettingsMedium& medium, const std::string& key, const std::string& name,
                        const std::string& value);

} // namespace talven
