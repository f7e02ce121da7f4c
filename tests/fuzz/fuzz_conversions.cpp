// Feeds arbitrary text to every conversion, under Russian and US regional settings.
#include "exchange/conversions.h"
#include "base/error.h"
#include "exchange/regional_settings.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const talven::RegionalSettings& regional :
         {talven::RegionalSettings::Russian(), talven::RegionalSettings::UnitedStates()}) {
        const auto whole = talven::TryStrToInt(text);
        try {
            if (talven::StrToInt(text) != *whole)
                std::abort();
        } catch (const talven::Error&) {
            if (whole)
                std::abort();
        }
        (void)talven::IsDateTimeText(text, regional);
        if (const auto number = talven::TryStrToFloat(text, regional)) {
            // What is written back must read again as the same value, to 15 significant digits;
            // near the largest double the 15-digit form rounds past it and cannot read back.
            if (std::fabs(*number) > 1.797693134862315e308)
                continue;
            const std::string written = talven::FloatToStrGeneral(*number, regional);
            const auto again = talven::TryStrToFloat(written, regional);
            if (std::isfinite(*number) && (!again || std::fabs(*again - *number) > std::fabs(*number) * 1e-14))
                std::abort();
        }
    }
    return 0;
}
