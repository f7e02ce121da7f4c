#include "emulator/multiply_divide.h"

#include <limits>

namespace talven::emulator {
namespace {

std::uint64_t Magnitude(std::int64_t value)
{
    return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

struct Wide {
    std::uint64_t high;
    std::uint64_t low;
};

// Schoolbook multiplication in 32-bit halves.
Wide Multiply(std::uint64_t a, std::uint64_t b)
{
    constexpr std::uint64_t Half = 0xFFFF'FFFF;
    const std::uint64_t low = (a & Half) * (b & Half);
    const std::uint64_t cross1 = (a >> 32) * (b & Half);
    const std::uint64_t cross2 = (a & Half) * (b >> 32);
    const std::uint64_t middle = (low >> 32) + (cross1 & Half) + (cross2 & Half);
    return {(a >> 32) * (b >> 32) + (cross1 >> 32) + (cross2 >> 32) + (middle >> 32), (middle << 32) | (low & Half)};
}

} // namespace

std::optional<Quotient> MultiplyDivide(std::int64_t a, std::int64_t b, std::int64_t divisor)
{
    const Wide product = Multiply(Magnitude(a), Magnitude(b));
    const std::uint64_t d = static_cast<std::uint64_t>(divisor);
    if (product.high >= d)
        return std::nullopt;
    // Long division a bit at a time; the remainder stays below the divisor, and a bit shifted out of it
    // stands for 2^64, which is more than the divisor.
    std::uint64_t remainder = product.high;
    std::uint64_t quotient = 0;
    for (int bit = 63; bit >= 0; --bit) {
        const bool carry = (remainder >> 63) != 0;
        remainder = (remainder << 1) | ((product.low >> bit) & 1);
        quotient <<= 1;
        if (carry || remainder >= d) {
            remainder -= d;
            quotient |= 1;
        }
    }
    if (quotient > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    const auto q = static_cast<std::int64_t>(quotient);
    const auto r = static_cast<std::int64_t>(remainder);
    return (a < 0) != (b < 0) ? Quotient{-q, -r} : Quotient{q, r};
}

} // namespace talven::emulator
