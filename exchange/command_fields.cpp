/*
 * Converts the text fields of a command record into the numbers, parameter strings and argument
 * lists that its commands take. The functions keep no state. Number and date formats come from the
 * RegionalSettings passed in.
 */
#include "exchange/command_fields.h"

#include "base/error.h"
#include "exchange/conversions.h"

#include <cmath>

namespace talven {

namespace {

constexpr const char* ZSelectorOfReport21 = "3";
constexpr std::int32_t ZReport21 = 21;
constexpr double HundredthsPerUnit = 100;

// n - 1 in 32-bit two's complement, so the lowest number wraps to the highest.
std::int32_t Previous(std::int32_t n)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(n) - 1u);
}

} // namespace

// The selector "3" gives 21, and others give their number less one: "1" gives 0, "2" gives 1. The
// special case is matched as text, before any conversion.
std::int32_t ZReportNumber(const CommandRecord& record)
{
    const std::string& selector = record.Field(2);
    return selector == ZSelectorOfReport21 ? ZReport21 : Previous(StrToInt(selector));
}

std::string FMReportParameters(const CommandRecord& record, const RegionalSettings& regional)
{
    const std::string& start = record.Field(2);
    // A number is tried first, and only other text is tested as a date. From 1 to 5 with a Count
    // of 4 gives "4,0,0,1,5", and with 5 "2,0,0,1,5". Dates stand before the zeros instead of
    // after them. Other counts give an empty string.
    if (const auto first = TryStrToInt(start)) {
        const std::int32_t last = StrToInt(record.Field(3));
        const std::string range = std::to_string(*first) + "," + std::to_string(last);
        if (record.Count() == 4)
            return "4,0,0," + range;
        if (record.Count() == 5)
            return "2,0,0," + range;
        return {};
    }
    if (IsDateTimeText(start, regional)) {
        if (record.Count() == 4)
            return "3," + start + "," + record.Field(3) + ",0,0";
        if (record.Count() == 5)
            return "1," + start + "," + record.Field(3) + ",0,0";
    }
    return {};
}

std::string AmountInHundredths(const std::string& text, const RegionalSettings& regional)
{
    const double amount = StrToFloat(text, regional);
    const double hundredths = amount * HundredthsPerUnit;
    // A finite amount can still overflow when multiplied: 1e307 becomes infinite.
    if (!std::isfinite(hundredths))
        throw Error("Floating point overflow");
    return FloatToStrGeneral(hundredths, regional);
}

std::vector<Arg> SaleArguments(const CommandRecord& record)
{
    std::vector<Arg> args;
    // The order of the arguments, not of the record: field 8 goes first and field 2 last. They all
    // go in as field values, so a swap here would not be caught by the compiler.
    for (std::size_t field : {8, 3, 4, 7, 6, 5, 2})
        args.emplace_back(record.Field(field));
    return args;
}

} // namespace talven
