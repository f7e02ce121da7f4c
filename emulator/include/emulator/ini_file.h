#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talven::emulator {

// A settings file in INI form: "[section]" headers, "key=value" lines, blank lines and lines starting
// with ";" or "#". Section and key names compare without regard to ASCII letter case. A value is the
// text after the first "=", blanks around it removed, up to a ";" or "#" that follows a blank (a
// comment, as INI readers take it); a value in double quotes is what stands between them. Nothing else
// is interpreted, so a value may hold commas, "=", a ";" that follows no blank, and Cyrillic text.
class IniFile {
public:
    // A settings file holds a few dozen short lines; a larger one is refused unread.
    static constexpr std::uint64_t MaxBytes = 1024 * 1024;

    using Entries = std::vector<std::pair<std::string, std::string>>;

    // A missing file reads as an empty one. A file that cannot be read, is no regular file, is larger
    // than MaxBytes or holds a line that is neither of the forms above fails with a message naming
    // the file (and the line).
    static IniFile Load(const std::string& path);
    static IniFile Parse(const std::string& text, const std::string& path);

    std::optional<std::string> Value(const std::string& section, const std::string& key) const;
    // The entries of a section in file order.
    Entries Section(const std::string& section) const;

private:
    std::vector<std::pair<std::string, Entries>> sections_;
};

} // namespace talven::emulator
