#include "shell/regional_settings_qt.h"

#include <QLocale>
#include <QString>

#include <vector>

namespace talven {
namespace {

bool IsAsciiPunctuation(QChar c) { return c.unicode() < 0x80 && c.isPrint() && !c.isLetterOrNumber() && !c.isSpace(); }

// A locale's pattern as runs of one pattern letter, with the text between them; quoted literals
// ('г') are dropped.
struct PatternPiece {
    QChar letter;      // null for text between runs
    qsizetype length;
    QString text;
};

std::vector<PatternPiece> Pieces(const QString& pattern)
{
    std::vector<PatternPiece> pieces;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (c == u'\'') {
            const qsizetype end = pattern.indexOf(u'\'', i + 1);
            i = end < 0 ? pattern.size() : end + 1;
        } else if (c.isLetter() && c.unicode() < 0x80) {
            qsizetype end = i;
            while (end < pattern.size() && pattern[end] == c)
                ++end;
            pieces.push_back({c, end - i, {}});
            i = end;
        } else {
            if (pieces.empty() || !pieces.back().letter.isNull())
                pieces.push_back({QChar(), 0, {}});
            pieces.back().text += c;
            ++i;
        }
    }
    return pieces;
}

char FirstSeparator(const std::vector<PatternPiece>& pieces, std::size_t from, char fallback)
{
    for (std::size_t i = from; i < pieces.size(); ++i) {
        if (!pieces[i].letter.isNull())
            continue;
        for (const QChar c : pieces[i].text) {
            if (IsAsciiPunctuation(c))
                return static_cast<char>(c.unicode());
        }
    }
    return fallback;
}

void ReadShortDate(const QString& pattern, RegionalSettings& settings)
{
    const std::vector<PatternPiece> pieces = Pieces(pattern);
    std::vector<std::string> fields;
    for (const PatternPiece& piece : pieces) {
        if (piece.letter == u'd' && piece.length <= 2)
            fields.push_back(std::string(static_cast<std::size_t>(piece.length), 'd'));
        else if (piece.letter == u'M')
            fields.push_back(piece.length == 1 ? "M" : "MM");
        else if (piece.letter == u'y')
            fields.push_back(piece.length == 2 ? "yy" : "yyyy");
    }
    if (fields.size() != 3)
        return;
    const char separator = FirstSeparator(pieces, 0, '.');
    settings.dateSeparator = separator;
    settings.shortDateFormat = fields[0] + separator + fields[1] + separator + fields[2];
}

void ReadLongTime(const QString& pattern, RegionalSettings& settings)
{
    const std::vector<PatternPiece> pieces = Pieces(pattern);
    std::size_t hour = pieces.size();
    std::size_t designator = pieces.size();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const QChar letter = pieces[i].letter.toLower();
        if (letter == u'h' && hour == pieces.size())
            hour = i;
        else if (letter == u'a' && designator == pieces.size())
            designator = i;
    }
    if (hour == pieces.size())
        return;
    settings.twentyFourHour = pieces[hour].letter == u'H';
    settings.hourLeadingZero = pieces[hour].length >= 2;
    settings.timeSeparator = FirstSeparator(pieces, hour + 1, ':');
    settings.designatorFirst = designator < hour;
}

} // namespace

RegionalSettings RegionalSettingsFromLocale(const QLocale& locale)
{
    RegionalSettings settings;
    const QString decimal = locale.decimalPoint();
    settings.decimalSeparator = decimal.size() == 1 && IsAsciiPunctuation(decimal[0])
                                    ? static_cast<char>(decimal[0].unicode())
                                    : '.';
    ReadShortDate(locale.dateFormat(QLocale::ShortFormat), settings);
    ReadLongTime(locale.timeFormat(QLocale::LongFormat), settings);
    settings.amDesignator = locale.amText().toStdString();
    settings.pmDesignator = locale.pmText().toStdString();
    return settings;
}

} // namespace talven
