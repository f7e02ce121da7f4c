#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talven::emulator {

class IniFile;

// Test faults a writer's developer can ask for. Names are operation names (FullProd, CloseFP, ...)
// or ExecProcFP procedure names (SmenBegin, EndChk, ...), compared without regard to letter case.
struct FaultSettings {
    std::optional<std::int32_t> findResult; // FindFP returns this instead of 0
    std::vector<std::pair<std::string, std::int32_t>> lastErrorAfter; // refused quietly, IdLastErr reads the code
    std::vector<std::pair<std::string, std::string>> exceptionOn;     // fails with this description
    // The printer stops while it prints: a document's effect is kept, its paper never comes out and
    // the call never returns, as when a program is to be killed in the middle of a print.
    bool stallPrinting = false;
};

struct EmulatorSettings {
    std::string factoryNumber = "0000000001";
    std::string model = "VELDRIX ВФП-01";
    std::string header = "ВИРТУАЛЬНЫЙ ФИСКАЛЬНЫЙ ПРИНТЕР";
    std::string accessCode = "740319";
    std::string statePath;   // SQLite database
    std::string rollPath;    // paper roll, UTF-8 text
    std::string journalPath; // one JSON object per call
    std::int64_t clockOffsetSeconds = 0;
    FaultSettings faults;
};

// $XDG_CONFIG_HOME/talven/emulator.ini
std::string EmulatorSettingsPath();

// The settings file's settings, or the defaults and the reason the file could not be used: the
// journal still needs its path to record that failure.
struct LoadedSettings {
    EmulatorSettings settings;
    std::optional<std::string> failure; // names the file, the section and the key
};

// Reads the settings file (every entry optional). A file that cannot be read, or a value of the wrong
// form, is a failure. ReadEmulatorSettings throws it as std::runtime_error.
LoadedSettings LoadEmulatorSettings();
EmulatorSettings ReadEmulatorSettings(const IniFile& file, const std::string& iniPath, const std::string& dataHome);

} // namespace talven::emulator
