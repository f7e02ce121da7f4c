/*
 * Lays out UTF-8 text for a paper roll RollWidth characters wide. Widths are counted in
 * characters, not bytes, so that Cyrillic text lines up. Wrapped does the line breaking and
 * returns bare lines, while Columns and Centered build on it and return text in which each line
 * ends with a newline.
 */
#include "emulator/text_layout.h"

namespace talven::emulator {
namespace {

// UTF-8 continuation bytes have the form 10xxxxxx. The letter Ж is D0 96: D0 masks to C0 and
// counts, 96 masks to 80 and does not.
bool StartsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Byte offset just past the first `count` characters.
std::size_t OffsetOf(std::string_view text, std::size_t count)
{
    std::size_t offset = 0;
    std::size_t seen = 0;
    while (offset < text.size()) {
        // Continuation bytes never reach seen++, so a character is not split. For "abc" and count
        // 2 the loop stops at c and returns 2; a shorter text returns its full size.
        if (StartsCharacter(text[offset]) && seen++ == count)
            break;
        ++offset;
    }
    return offset;
}

} // namespace

std::size_t CharacterCount(std::string_view text)
{
    std::size_t count = 0;
    for (char c : text)
        count += StartsCharacter(c) ? 1 : 0;
    return count;
}

std::vector<std::string> Wrapped(std::string_view text)
{
    std::vector<std::string> lines;
    while (CharacterCount(text) > RollWidth) {
        std::size_t cut = OffsetOf(text, RollWidth);
        // The search takes in the character just past a full line, so a word ending exactly at the
        // edge stays whole. With no blank, or one only at the very start, the word is cut at the
        // full width.
        const std::size_t blank = text.substr(0, cut + 1).rfind(' ');
        if (blank != std::string_view::npos && blank > 0)
            cut = blank;
        lines.emplace_back(text.substr(0, cut));
        text.remove_prefix(cut);
        // Blanks at the break are dropped so that the next line does not start indented.
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
    }
    lines.emplace_back(text);
    return lines;
}

std::string Columns(std::string_view left, std::string_view right)
{
    std::vector<std::string> lines = Wrapped(left);
    std::string out;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        out += lines[i] + "\n";
    std::string last = lines.back();
    if (right.empty())
        return out + last + "\n";
    const std::size_t used = CharacterCount(last) + CharacterCount(right);
    // At least one blank must separate the two sides. If together they fill RollWidth exactly, the
    // left text takes its own line and the right text goes below it.
    if (used + 1 > RollWidth && !last.empty()) {
        out += last + "\n";
        last.clear();
    }
    const std::size_t width = CharacterCount(last) + CharacterCount(right);
    // The comparison keeps the unsigned subtraction from wrapping when the right text alone fills
    // the line or exceeds it.
    const std::size_t gap = width < RollWidth ? RollWidth - width : 1;
    out += last + std::string(gap, ' ') + std::string(right) + "\n";
    return out;
}

std::string Centered(std::string_view text)
{
    std::string out;
    for (const std::string& line : Wrapped(text)) {
        const std::size_t count = CharacterCount(line);
        // Wrapped keeps count within RollWidth, so the subtraction cannot go below zero. An odd
        // remainder falls to the right: 5 spare characters put 2 in front.
        out += std::string((RollWidth - count) / 2, ' ') + line + "\n";
    }
    return out;
}

std::string Rule(char c) { return std::string(RollWidth, c) + "\n"; }

} // namespace talven::emulator
