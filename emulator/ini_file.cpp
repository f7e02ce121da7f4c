#include "emulator/ini_file.h"

#include "base/text.h"
#include "emulator/regular_file.h"

#include <sstream>
#include <stdexcept>

namespace talven::emulator {
namespace {

std::string Trim(const std::string& text) { return std::string(Trimmed(text, " \t\r")); }

// A value as INI readers take it: a ";" or "#" after a blank begins a comment, which is no part of
// the value; a value in double quotes keeps everything between them (a comment may follow).
std::string ValueOf(const std::string& text)
{
    std::string value = Trim(text);
    if (value.size() >= 2 && value.front() == '"') {
        const std::size_t closing = value.find('"', 1);
        const std::string rest = closing == std::string::npos ? "x" : Trim(value.substr(closing + 1));
        if (rest.empty() || rest.front() == ';' || rest.front() == '#')
            return value.substr(1, closing - 1);
    }
    for (std::size_t at = 1; at < text.size(); ++at) {
        if ((text[at] == ';' || text[at] == '#') && (text[at - 1] == ' ' || text[at - 1] == '\t'))
            return Trim(text.substr(0, at));
    }
    return value;
}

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
        file.sections_.back().second.push_back({Trim(line.substr(0, equals)), ValueOf(line.substr(equals + 1))});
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
