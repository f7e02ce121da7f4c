#pragma once

#include <array>
#include <string>
#include <string_view>

namespace talven {

// The SHA-256 digest of the bytes (FIPS 180-4), from the platform's own library (nettle, BCrypt).
std::array<unsigned char, 32> Sha256Digest(std::string_view bytes);

// The same digest as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

} // namespace talven
