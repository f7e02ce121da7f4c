#include "batch/sha256.h"

namespace talven {

std::string Sha256Hex(std::string_view bytes)
{
    constexpr const char* Digits = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : Sha256Digest(bytes)) {
        hex.push_back(Digits[byte >> 4]);
        hex.push_back(Digits[byte & 0xF]);
    }
    return hex;
}

} // namespace talven
