#include "adapter/class_id_win32.h"

#include "adapter/com_error_win32.h"
#include "base/wide_text_win32.h"

#include <bcrypt.h>

#include <array>
#include <string>

namespace talven::adapter {
namespace {

// {6E7E8406-88B1-4A3A-AA02-AB562762982F}, fixed for good: a new one would move every ProgID to a new
// class and leave the old registrations where unregistration no longer looks.
constexpr std::array<unsigned char, 16> AdapterNamespace = {0x6e, 0x7e, 0x84, 0x06, 0x88, 0xb1, 0x4a, 0x3a,
                                                            0xaa, 0x02, 0xab, 0x56, 0x27, 0x62, 0x98, 0x2f};

void Check(NTSTATUS status)
{
    if (!BCRYPT_SUCCESS(status))
        throw ComError(HRESULT_FROM_NT(status));
}

class Sha1 {
public:
    Sha1()
    {
        Check(BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_SHA1_ALGORITHM, nullptr, 0));
        try {
            Check(BCryptCreateHash(algorithm_, &hash_, nullptr, 0, nullptr, 0, 0));
        } catch (...) {
            BCryptCloseAlgorithmProvider(algorithm_, 0);
            throw;
        }
    }
    ~Sha1()
    {
        BCryptDestroyHash(hash_);
        BCryptCloseAlgorithmProvider(algorithm_, 0);
    }
    Sha1(const Sha1&) = delete;
    Sha1& operator=(const Sha1&) = delete;

    void Add(const unsigned char* bytes, std::size_t size)
    {
        Check(BCryptHashData(hash_, const_cast<PUCHAR>(bytes), static_cast<ULONG>(size), 0));
    }

    std::array<unsigned char, 20> Digest()
    {
        std::array<unsigned char, 20> digest{};
        Check(BCryptFinishHash(hash_, digest.data(), static_cast<ULONG>(digest.size()), 0));
        return digest;
    }

private:
    BCRYPT_ALG_HANDLE algorithm_ = nullptr;
    BCRYPT_HASH_HANDLE hash_ = nullptr;
};

} // namespace

CLSID ClassIdOfProgId(std::wstring_view progId)
{
    // COM finds a ProgID whatever its case, so its class must not depend on the case either.
    std::wstring name(progId);
    for (wchar_t& c : name) {
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    const std::string bytes = Utf8FromWide(name);
    Sha1 sha1;
    sha1.Add(AdapterNamespace.data(), AdapterNamespace.size());
    sha1.Add(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    std::array<unsigned char, 20> b = sha1.Digest();
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x50); // version 5
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80); // the RFC 4122 variant
    CLSID id{};
    id.Data1 = static_cast<unsigned long>(b[0]) << 24 | static_cast<unsigned long>(b[1]) << 16 |
               static_cast<unsigned long>(b[2]) << 8 | b[3];
    id.Data2 = static_cast<unsigned short>(b[4] << 8 | b[5]);
    id.Data3 = static_cast<unsigned short>(b[6] << 8 | b[7]);
    for (int i = 0; i < 8; ++i)
        id.Data4[i] = b[8 + i];
    return id;
}

std::wstring GuidText(const GUID& guid)
{
    wchar_t text[40] = {};
    const int length = StringFromGUID2(guid, text, 40);
    return std::wstring(text, length > 0 ? static_cast<std::size_t>(length - 1) : 0);
}

} // namespace talven::adapter
