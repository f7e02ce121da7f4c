#pragma once

#include "exchange/regional_settings.h"

#include <string>

namespace talven {

// The regional settings of a locale as the core reads them ("ru-RU"; an empty name is the user's
// default locale, which the program passes). What the core's 8-bit separators cannot hold falls
// back to the usual forms.
RegionalSettings RegionalSettingsFromLocale(const std::string& localeName);

} // namespace talven
