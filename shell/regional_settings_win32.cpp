#include "shell/regional_settings_win32.h"

#include "base/error.h"
#include "base/wide_text_win32.h"

#include "base/windows_win32.h"

#include <vector>

namespace talven {
namespace {

bool IsAsciiPunctuation(wchar_t c) { return c > L' ' && c < 0x7F && !iswalnum(c); }
bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

// A locale's pattern as runs of one pattern letter, with the text between them; quoted literals
// ('г.') are dropped.
struct PatternPiece {
    wchar_t letter;    // 0 for text between runs
    std::size_t length;
    std::wstring text;
};

std::vector<PatternPiece> Pieces(const std::wstring& pattern)
{
    std::vector<PatternPiece> pieces;
    for (std::size_t i = 0; i < pattern.size();) {
        const wchar_t c = pattern[i];
        if (c == L'\'') {
            const std::size_t end = pattern.find(L'\'', i + 1);
            i = end == std::wstring::npos ? pattern.size() : end + 1;
        } else if (IsAsciiLetter(c)) {
            std::size_t end = i;
            while (end < pattern.size() && pattern[end] == c)
                ++end;
            pieces.push_back({c, end - i, {}});
            i = end;
        } else {
            if (pieces.empty() || pieces.back().letter != 0)
                pieces.push_back({0, 0, {}});
            pieces.back().text += c;
            ++i;
        }
    }
    return pieces;
}

char FirstSeparator(const std::vector<PatternPiece>& pieces, std::size_t from, char fallback)
{
    for (std::size_t i = from; i < pieces.size(); ++i) {
        if (pieces[i].letter != 0)
            continue;
        for (const wchar_t c : pieces[i].text) {
            if (IsAsciiPunctuation(c))
                return static_cast<char>(c);
        }
    }
    return fallback;
}

void ReadShortDate(const std::wstring& pattern, RegionalSettings& settings)
{
    const std::vector<PatternPiece> pieces = Pieces(pattern);
    std::vector<std::string> fields;
    for (const PatternPiece& piece : pieces) {
        if (piece.letter == L'd' && piece.length <= 2)
            fields.push_back(std::string(piece.length, 'd'));
        else if (piece.letter == L'M')
            fields.push_back(piece.length == 1 ? "M" : "MM");
        else if (piece.letter == L'y')
            fields.push_back(piece.length == 2 ? "yy" : "yyyy");
    }
    if (fields.size() != 3)
        return;
    const char separator = FirstSeparator(pieces, 0, '.');
    settings.dateSeparator = separator;
    settings.shortDateFormat = fields[0] + separator + fields[1] + separator + fields[2];
}

// Windows writes the hours as h or H, the designator as t or tt.
void ReadLongTime(const std::wstring& pattern, RegionalSettings& settings)
{
    const std::vector<PatternPiece> pieces = Pieces(pattern);
    std::size_t hour = pieces.size();
    std::size_t designator = pieces.size();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const wchar_t letter = pieces[i].letter;
        if ((letter == L'h' || letter == L'H') && hour == pieces.size())
            hour = i;
        else if (letter == L't' && designator == pieces.size())
            designator = i;
    }
    if (hour == pieces.size())
        return;
    settings.twentyFourHour = pieces[hour].letter == L'H';
    settings.hourLeadingZero = pieces[hour].length >= 2;
    settings.timeSeparator = FirstSeparator(pieces, hour + 1, ':');
    settings.designatorFirst = designator < hour;
}

std::wstring LocaleText(const std::wstring& locale, LCTYPE item)
{
    const wchar_t* name = locale.empty() ? LOCALE_NAME_USER_DEFAULT : locale.c_str();
    const int size = GetLocaleInfoEx(name, item, nullptr, 0);
    if (size <= 0)
        throw Error("Cannot read the regional settings");
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    GetLocaleInfoEx(name, item, text.data(), size);
    text.resize(static_cast<std::size_t>(size - 1));
    return text;
}

} // namespace

RegionalSettings RegionalSettingsFromPatterns(const LocalePatterns& patterns)
{
    RegionalSettings settings;
    const std::wstring& decimal = patterns.decimal;
    settings.decimalSeparator =
        decimal.size() == 1 && IsAsciiPunctuation(decimal[0]) ? static_cast<char>(decimal[0]) : '.';
    ReadShortDate(patterns.shortDate, settings);
    ReadLongTime(patterns.longTime, settings);
    settings.amDesignator = Utf8FromWide(patterns.am);
    settings.pmDesignator = Utf8FromWide(patterns.pm);
    return settings;
}

RegionalSettings RegionalSettingsFromLocale(const std::string& localeName)
{
    const std::wstring locale = WideFromUtf8(localeName);
    return RegionalSettingsFromPatterns({LocaleText(locale, LOCALE_SDECIMAL), LocaleText(locale, LOCALE_SSHORTDATE),
                                         LocaleText(locale, LOCALE_STIMEFORMAT), LocaleText(locale, LOCALE_S1159),
                                         LocaleText(locale, LOCALE_S2359)});
}

} // namespace talven
