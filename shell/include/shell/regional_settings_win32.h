#pragma once

#include "exchange/regional_settings.h"

#include <string>

namespace talven {

// What a locale says, in the system's terms: the decimal separator, the short date and long time
// patterns (d, M, y; h, H, m, s, t; quoted literals), the AM and PM designators.
struct LocalePatterns {
    std::wstring decimal;
    std::wstring shortDate;
    std::wstring longTime;
    std::wstring am;
    std::wstring pm;
};

RegionalSettings RegionalSettingsFromPatterns(const LocalePatterns& patterns);

// The regional settings of a locale as the core reads them ("ru-RU"; an empty name is the user's
// default locale, which the program passes). What the core's 8-bit separators cannot hold falls
// back to the usual forms.
RegionalSettings RegionalSettingsFromLocale(const std::string& localeName);

} // namespace talven
