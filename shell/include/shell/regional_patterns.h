#pragma once

#include "exchange/regional_settings.h"

#include <string>

namespace talven {

// What a locale says, as its platform writes it (UTF-8): the decimal separator, the short date and
// long time patterns (d, M, y; h, H, m, s, a designator letter; quoted literals), the AM and PM
// designators. The designator's letter is the platform's: "a" for Qt, "t" for Windows (where Qt's
// "t" is the time zone).
struct LocalePatterns {
    std::string decimal;
    std::string shortDate;
    std::string longTime;
    std::string am;
    std::string pm;
    char designatorLetter = 'a';
};

// What the core's 8-bit separators cannot hold falls back to the usual forms.
RegionalSettings RegionalSettingsFromPatterns(const LocalePatterns& patterns);

} // namespace talven
