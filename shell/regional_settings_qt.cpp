/*
 * Hands Qt's locale texts, as UTF-8, to the shared pattern reader.
 */
#include "shell/regional_settings_qt.h"

#include "shell/regional_patterns.h"

#include <QLocale>
#include <QString>

namespace talven {

RegionalSettings RegionalSettingsFromLocale(const QLocale& locale)
{
    // Qt writes the designator as AP or ap; the reader lowers each letter, so 'a' finds both.
    return RegionalSettingsFromPatterns({locale.decimalPoint().toStdString(),
                                         locale.dateFormat(QLocale::ShortFormat).toStdString(),
                                         locale.timeFormat(QLocale::LongFormat).toStdString(),
                                         locale.amText().toStdString(), locale.pmText().toStdString(), 'a'});
}

} // namespace talven
