#pragma once

#include "exchange/regional_settings.h"

class QLocale;

namespace talven {

// The user's regional settings as the core reads them, taken from a locale (the program passes
// QLocale::system()). What the core's 8-bit separators cannot hold falls back to the usual forms.
RegionalSettings RegionalSettingsFromLocale(const QLocale& locale);

} // namespace talven
