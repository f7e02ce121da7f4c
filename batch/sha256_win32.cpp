#include "batch/sha256.h"

#include "base/error.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <cstdio>

namespace talven {
namespace {

void Check(NTSTATUS status, const char* step)
{
    if (!BCRYPT_SUCCESS(status)) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
        throw Error(std::string("Не удалось вычислить SHA-256: ") + step + " (" + code + ")");
    }
}

// The provider and the hash object, closed however the digest ends.
struct Sha256Objects {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~Sha256Objects()
    {
        if (hash)
            BCryptDestroyHash(hash);
        if (algorithm)
            BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

} // namespace

std::array<unsigned char, 32> Sha256Digest(std::string_view bytes)
{
    Sha256Objects objects;
    Check(BCryptOpenAlgorithmProvider(&objects.algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0),
          "BCryptOpenAlgorithmProvider");
    // Windows 7 and later keep the hash object's memory themselves when none is given.
    Check(BCryptCreateHash(objects.algorithm, &objects.hash, nullptr, 0, nullptr, 0, 0), "BCryptCreateHash");
    auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t piece = std::min<std::size_t>(bytes.size() - done, 1u << 30);
        Check(BCryptHashData(objects.hash, data + done, static_cast<ULONG>(piece), 0), "BCryptHashData");
        done += piece;
    }
    std::array<unsigned char, 32> digest{};
    Check(BCryptFinishHash(objects.hash, digest.data(), static_cast<ULONG>(digest.size()), 0), "BCryptFinishHash");
    return digest;
}

} // namespace talven
