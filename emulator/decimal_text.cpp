#include "emulator/decimal_text.h"

#include "base/text.h"

namespace talven::emulator {
namespace {

// Enough for any amount a printer prints, far from the limit of a 64-bit number at any scale used here.
constexpr std::size_t MaxIntegerDigits = 13;

} // namespace

std::optional<std::int64_t> ParseDecimal(std::string_view text, int scale, bool allowSign)
{
    text = Trimmed(text);
    bool negative = false;
    if (allowSign && !text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    std::size_t integerDigits = 0;
    while (integerDigits < text.size() && IsDigit(text[integerDigits]))
        ++integerDigits;
    if (integerDigits == 0 || integerDigits > MaxIntegerDigits)
        return std::nullopt;

    std::int64_t value = 0;
    for (std::size_t i = 0; i < integerDigits; ++i)
        value = value * 10 + (text[i] - '0');
    std::string_view fraction;
    if (integerDigits < text.size()) {
        if (text[integerDigits] != ',' && text[integerDigits] != '.')
            return std::nullopt;
        fraction = text.substr(integerDigits + 1);
        if (fraction.empty())
            return std::nullopt;
        for (char c : fraction) {
            if (!IsDigit(c))
                return std::nullopt;
        }
    }
    for (int i = 0; i < scale; ++i) {
        const std::size_t index = static_cast<std::size_t>(i);
        value = value * 10 + (index < fraction.size() ? fraction[index] - '0' : 0);
    }
    for (std::size_t i = static_cast<std::size_t>(scale); i < fraction.size(); ++i) {
        if (fraction[i] != '0')
            return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<std::int64_t> ParseWholeNumber(std::string_view text)
{
    text = Trimmed(text);
    if (text.find_first_of(",.") != std::string_view::npos)
        return std::nullopt;
    return ParseDecimal(text, 0, true);
}

std::string FormatDecimal(std::int64_t value, int scale, int minFraction)
{
    std::string sign = value < 0 ? "-" : "";
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::uint64_t unit = 1;
    for (int i = 0; i < scale; ++i)
        unit *= 10;
    std::string fraction = std::to_string(magnitude % unit);
    fraction.insert(0, static_cast<std::size_t>(scale) - fraction.size(), '0');
    while (fraction.size() > static_cast<std::size_t>(minFraction) && !fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    std::string text = sign + std::to_string(magnitude / unit);
    if (!fraction.empty())
        text += "," + fraction;
    return text;
}

} // namespace talven::emulator
