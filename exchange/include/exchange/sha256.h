#pragma once

#include <string>
#include <string_view>

namespace talven {

// The SHA-256 digest of the bytes (FIPS 180-4), as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

} // namespace talven
