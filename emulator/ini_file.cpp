#include "emulator/ini_file.h"

#include "base/text.h"
#include "emulator/regular_file.h"

#include <sstream>
#include <stdexcept>

namespace talven::emulator {
namespace {

std::string Trim(const std::string& text) { return std::string(Trimmed(text, " \t\r")); }

} // namespace

IniFile IniFile::Load(const std::string& path)
{
    // One byte past the limit tells a file above it; a huge file would take the printer's memory.
    std::optional<std::string> text;
    try {
        text = ReadRegularFile(path, MaxBytes + 1);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string("не удалось прочитать ") + e.what());
    }
    if (!text)
        return {};
    if (text->size() > MaxBytes)
        throw std::runtime_error("не удалось прочитать " + path + ": файл больше предела в 1 МиБ (1048576 байт)");
    return Parse(*text, path);
}

IniFile IniFile::Parse(const std::string& text, const std::string& path)
{
    IniFile file;
    std::istringstream lines(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        line = Trim(line);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            file.sections_.push_back({Trim(line.substr(1, line.size() - 2)), {}});
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos || equals == 0 || file.sections_.empty())
            throw std::runtime_error(path + ", строка " + std::to_string(number) +
                                     ": ожидается [раздел] или ключ=значение");
        std::string value = Trim(line.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        file.sections_.back().second.push_back({Trim(line.substr(0, equals)), value});
    }
    return file;
}

std::optional<std::string> IniFile::Value(const std::string& section, const std::string& key) const
{
    std::optional<std::string> found;
    for (const auto& [name, entries] : sections_) {
        if (!EqualsIgnoringAsciiCase(name, section))
            continue;
        for (const auto& [k, v] : entries) {
            if (EqualsIgnoringAsciiCase(k, key))
                found = v; // the last one wins, as people expect when they append a line
        }
    }
    return found;
}

IniFile::Entries IniFile::Section(const std::string& section) const
{
    Entries all;
    for (const auto& [name, entries] : sections_) {
        if (EqualsIgnoringAsciiCase(name, section))
            all.insert(all.end(), entries.begin(), entries.end());
    }
    return all;
}

} // namespace talven::emulator
