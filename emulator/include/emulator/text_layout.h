#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace talven::emulator {

// Characters per line of the paper roll.
inline constexpr std::size_t RollWidth = 40;

// Characters (code points) in UTF-8 text.
std::size_t CharacterCount(std::string_view text);

// Left text and right text on one roll line, the right one flush with the edge; when both do not fit,
// the left one wraps and the right one ends the last line. Every returned line ends with "\n".
std::string Columns(std::string_view left, std::string_view right);
std::string Centered(std::string_view text);
// Breaks text into lines of at most RollWidth characters, at blanks where it can.
std::vector<std::string> Wrapped(std::string_view text);
std::string Rule(char c);

} // namespace talven::emulator
