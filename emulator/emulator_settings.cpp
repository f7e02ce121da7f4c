#include "emulator/emulator_settings.h"

#include "emulator/decimal_text.h"
#include "emulator/ini_file.h"
#include "base/user_folders.h"

#include <filesystem>
#include <limits>
#include <stdexcept>

namespace talven::emulator {
namespace {

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// A path with a root of its own stands as it is: "/srv/printer", and on Windows also "D:\printer",
// "\\server\share\printer" and "\printer" (the current drive's root).
bool IsRooted(const std::string& path)
{
    const std::filesystem::path parsed(std::u8string(path.begin(), path.end()));
    return parsed.has_root_name() || parsed.has_root_directory();
}

std::string Resolve(const std::string& path, const std::string& base)
{
    return IsRooted(path) ? path : base + "/" + path;
}

[[noreturn]] void BadValue(const std::string& iniPath, const std::string& section, const std::string& key,
                           const std::string& why)
{
    throw std::runtime_error(iniPath + ", [" + section + "] " + key + ": " + why);
}

std::int32_t ReadCode(const std::string& text, const std::string& iniPath, const std::string& section,
                      const std::string& key)
{
    const auto value = ParseWholeNumber(text);
    if (!value || *value < std::numeric_limits<std::int32_t>::min() || *value > std::numeric_limits<std::int32_t>::max())
        BadValue(iniPath, section, key, "ожидается целое число, получено \"" + text + "\"");
    return static_cast<std::int32_t>(*value);
}

} // namespace

std::string EmulatorSettingsPath() { return UserConfigHome() + "/talven/emulator.ini"; }

LoadedSettings LoadEmulatorSettings()
{
    const std::string path = EmulatorSettingsPath();
    try {
        return {ReadEmulatorSettings(IniFile::Load(path), path, UserDataHome()), std::nullopt};
    } catch (const std::runtime_error& e) {
        return {ReadEmulatorSettings(IniFile(), path, UserDataHome()), e.what()};
    }
}

EmulatorSettings ReadEmulatorSettings(const IniFile& file, const std::string& iniPath, const std::string& dataHome)
{
    EmulatorSettings settings;
    auto text = [&](const char* section, const char* key, std::string& target) {
        if (auto value = file.Value(section, key))
            target = *value;
    };
    text("Printer", "FactoryNumber", settings.factoryNumber);
    text("Printer", "Model", settings.model);
    text("Printer", "Header", settings.header);
    text("Printer", "AccessCode", settings.accessCode);
    if (settings.accessCode.empty())
        BadValue(iniPath, "Printer", "AccessCode", "код доступа не может быть пустым");

    std::string folder = dataHome + "/talven/emulator";
    text("Storage", "Folder", folder);
    folder = Resolve(folder, FolderOf(iniPath));
    std::string state = "state.sqlite", roll = "roll.txt", journal = "journal.jsonl";
    text("Storage", "State", state);
    text("Storage", "Roll", roll);
    text("Storage", "Journal", journal);
    settings.statePath = Resolve(state, folder);
    settings.rollPath = Resolve(roll, folder);
    settings.journalPath = Resolve(journal, folder);

    if (auto offset = file.Value("Clock", "OffsetSeconds")) {
        const auto value = ParseWholeNumber(*offset);
        if (!value)
            BadValue(iniPath, "Clock", "OffsetSeconds", "ожидается целое число секунд, получено \"" + *offset + "\"");
        settings.clockOffsetSeconds = *value;
    }

    if (auto find = file.Value("Faults", "FindFP"))
        settings.faults.findResult = ReadCode(*find, iniPath, "Faults", "FindFP");
    if (auto stall = file.Value("Faults", "StallPrinting"))
        settings.faults.stallPrinting = ReadCode(*stall, iniPath, "Faults", "StallPrinting") != 0;
    for (const auto& [name, code] : file.Section("IdLastErrAfter"))
        settings.faults.lastErrorAfter.push_back({name, ReadCode(code, iniPath, "IdLastErrAfter", name)});
    for (const auto& [name, description] : file.Section("ExceptionOn")) {
        if (description.empty())
            BadValue(iniPath, "ExceptionOn", name, "нужен текст исключения");
        settings.faults.exceptionOn.push_back({name, description});
    }
    return settings;
}

} // namespace talven::emulator
