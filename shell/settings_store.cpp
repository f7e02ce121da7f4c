#include "shell/settings_store.h"

#include "exchange/conversions.h"
#include "base/error.h"

namespace talven {

std::string ReadSettingString(SettingsMedium& medium, const std::string& key, const std::string& name,
                              const std::string& defaultValue)
{
    const std::optional<StoredValue> value = medium.Read(key, name);
    if (!value)
        return defaultValue;
    if (value->data.empty())
        return {};
    if (value->type == StoredValue::Type::Other)
        throw Error(FormatMessage("Invalid data type for '%s'", name));
    // Expandable texts are returned as stored, their references not expanded.
    return value->data.substr(0, value->data.find('\0'));
}

bool ReadSettingBool(SettingsMedium& medium, const std::string& key, const std::string& name, bool defaultValue)
{
    const std::optional<std::int32_t> number = TryStrToInt(ReadSettingString(medium, key, name, ""));
    return number ? *number != 0 : defaultValue;
}

std::string BadSettingMessage(const SettingsMedium& medium, const std::string& key, const std::string& name,
                              const std::string& value, const std::string& reason)
{
    return "Неверное значение настройки " + name + " в " + medium.Where(key) + ": «" + value + "» (" + reason + ")";
}

void WriteSettingBool(SettingsMedium& medium, const std::string& key, const std::string& name, bool value)
{
    medium.Write(key, name, value ? "1" : "0");
}

void WriteSettingString(SettingsMedium& medium, const std::string& key, const std::string& name,
                        const std::string& value)
{
    medium.Write(key, name, value);
}

} // namespace talven
