#pragma once

#include <string_view>

// Byte-wise helpers for the system's own ASCII syntax (numbers, names, separators). Texts are UTF-8
// or Windows-1251; neither has an ASCII byte inside a multi-byte character, so nothing here can
// split or fold a Cyrillic letter.
namespace talven {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit in either letter case, or -1.
constexpr int HexDigitValue(char c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

// The text without the `blanks` bytes at either end.
constexpr std::string_view Trimmed(std::string_view text, std::string_view blanks = " \t")
{
    const std::size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string_view::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

// Empty, or blanks and tabs only.
constexpr bool IsBlank(std::string_view text) { return Trimmed(text).empty(); }

} // namespace talven
