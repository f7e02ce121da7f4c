/*
 * Turns a locale's date and time patterns into the separators, formats and flags of
 * RegionalSettings. A pattern is first cut into letter runs and the text between them, and the
 * date and time readers then pick out the runs they know. A pattern that lacks the needed runs
 * leaves the defaults of RegionalSettings in place.
 */
#include "shell/regional_patterns.h"

#include "base/text.h"

#include <vector>

namespace talven {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Bytes of a multi-byte UTF-8 character fail one of the bounds whether char is signed or not, so
// none is taken for a separator.
bool IsAsciiPunctuation(char c) { return c > ' ' && c < 0x7F && !IsAsciiLetter(c) && !IsDigit(c); }

// A pattern as runs of one pattern letter, with the text between them; quoted literals ('г.') are
// dropped. Letters are ASCII, so a UTF-8 pattern is read byte by byte.
struct PatternPiece {
    char letter; // 0 for text between runs
    std::size_t length;
    std::string text;
};

std::vector<PatternPiece> Pieces(const std::string& pattern)
{
    std::vector<PatternPiece> pieces;
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (c == '\'') {
            const std::size_t end = pattern.find('\'', i + 1);
            // An unclosed quote drops the rest of the pattern.
            i = end == std::string::npos ? pattern.size() : end + 1;
        } else if (IsAsciiLetter(c)) {
            std::size_t end = i;
            while (end < pattern.size() && pattern[end] == c)
                ++end;
            pieces.push_back({c, end - i, {}});
            i = end;
        } else {
            // Text on both sides of a dropped literal joins into one piece.
            if (pieces.empty() || pieces.back().letter != 0)
                pieces.push_back({0, 0, {}});
            pieces.back().text += c;
            ++i;
        }
    }
    return pieces;
}

// Blanks are passed over: the text ". " gives '.'.
char FirstSeparator(const std::vector<PatternPiece>& pieces, std::size_t from, char fallback)
{
    for (std::size_t i = from; i < pieces.size(); ++i) {
        if (pieces[i].letter != 0)
            continue;
        for (const char c : pieces[i].text) {
            if (IsAsciiPunctuation(c))
                return c;
        }
    }
    return fallback;
}

void ReadShortDate(const std::string& pattern, RegionalSettings& settings)
{
    const std::vector<PatternPiece> pieces = Pieces(pattern);
    std::vector<std::string> fields;
    for (const PatternPiece& piece : pieces) {
        // Runs of three or more d are weekday names and are no field. For "d/M/yy" the fields are
        // d, M and yy, giving "d/M/yy" with '/' as separator.
        if (piece.letter == 'd' && piece.length <= 2)
            fields.push_back(std::string(piece.length, 'd'));
        else if (piece.letter == 'M')
            fields.push_back(piece.length == 1 ? "M" : "MM");
        else if (piece.letter == 'y')
            fields.push_back(piece.length == 2 ? "yy" : "yyyy");
    }
    if (fields.size() != 3)
        return;
    const char separator = FirstSeparator(pieces, 0, '.');
    settings.dateSeparator = separator;
    settings.shortDateFormat = fields[0] + separator + fields[1] + separator + fields[2];
}

void ReadLongTime(const std::string& pattern, char designatorLetter, RegionalSettings& settings)
{
    const std::vector<PatternPiece> pieces = Pieces(pattern);
    // An index equal to the number of pieces means not found; an absent designator therefore never
    // counts as standing before the hour.
    std::size_t hour = pieces.size();
    std::size_t designator = pieces.size();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const char letter = AsciiLower(pieces[i].letter);
        if (letter == 'h' && hour == pieces.size())
            hour = i;
        else if (letter == designatorLetter && designator == pieces.size())
            designator = i;
    }
    if (hour == pieces.size())
        return;
    settings.twentyFourHour = pieces[hour].letter == 'H';
    settings.hourLeadingZero = pieces[hour].length >= 2;
    // The search starts after the hour, so punctuation next to a leading designator is not
    // mistaken for the time separator.
    settings.timeSeparator = FirstSeparator(pieces, hour + 1, ':');
    settings.designatorFirst = designator < hour;
}

} // namespace

RegionalSettings RegionalSettingsFromPatterns(const LocalePatterns& patterns)
{
    RegionalSettings settings;
    const std::string& decimal = patterns.decimal;
    // The setting holds a single char: a decimal sign of several bytes falls back to '.'.
    settings.decimalSeparator = decimal.size() == 1 && IsAsciiPunctuation(decimal[0]) ? decimal[0] : '.';
    ReadShortDate(patterns.shortDate, settings);
    ReadLongTime(patterns.longTime, patterns.designatorLetter, settings);
    settings.amDesignator = patterns.am;
    settings.pmDesignator = patterns.pm;
    return settings;
}

} // namespace talven
