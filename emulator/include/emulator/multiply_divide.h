#pragma once

#include <cstdint>
#include <optional>

namespace talven::emulator {

struct Quotient {
    std::int64_t quotient;  // rounded toward zero
    std::int64_t remainder; // with the sign of the product
};

// a × b / divisor, exact where a × b exceeds 64 bits, as the product of two amounts does. Portable
// arithmetic: 32-bit targets have no 128-bit integer. Nothing when the quotient does not fit in 64 bits.
// The divisor is positive.
std::optional<Quotient> MultiplyDivide(std::int64_t a, std::int64_t b, std::int64_t divisor);

} // namespace talven::emulator
