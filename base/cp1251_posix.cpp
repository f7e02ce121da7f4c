#include "base/cp1251.h"

#include "base/error.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace talven {

struct Cp1251Decoder::Converter {
    iconv_t handle = reinterpret_cast<iconv_t>(-1);
};

Cp1251Decoder::Cp1251Decoder() : converter_(std::make_unique<Converter>())
{
    converter_->handle = iconv_open("UTF-8", "CP1251");
    if (converter_->handle == reinterpret_cast<iconv_t>(-1))
        throw Error(std::string("Cannot convert from Windows-1251: ") + std::strerror(errno));
}

Cp1251Decoder::~Cp1251Decoder()
{
    iconv_close(converter_->handle);
}

std::string Cp1251Decoder::Decode(std::string_view bytes)
{
    std::string out;
    out.resize(bytes.size() * 3); // every Windows-1251 byte is at most three UTF-8 bytes
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* next = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(converter_->handle, &in, &inLeft, &next, &outLeft) != static_cast<std::size_t>(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            throw Error(std::string("Cannot convert from Windows-1251: ") + std::strerror(errno));
        // The one byte the code page leaves unassigned (0x98) becomes the control character of the
        // same value, as Windows reads it, so nothing of the writer's text is lost.
        const auto byte = static_cast<unsigned char>(*in);
        *next++ = static_cast<char>(0xC0 | (byte >> 6));
        *next++ = static_cast<char>(0x80 | (byte & 0x3F));
        outLeft -= 2;
        ++in;
        --inLeft;
    }
    out.resize(out.size() - outLeft);
    return out;
}

std::string EncodeCp1251(std::string_view utf8)
{
    const iconv_t handle = iconv_open("CP1251", "UTF-8");
    if (handle == reinterpret_cast<iconv_t>(-1))
        throw Error(std::string("Cannot convert to Windows-1251: ") + std::strerror(errno));
    std::string out(utf8.size(), '\0'); // never longer than the UTF-8 it comes from
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* next = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0 && iconv(handle, &in, &inLeft, &next, &outLeft) == static_cast<std::size_t>(-1)) {
        // A character without a place in the code page, or a broken sequence: one "?" for it.
        *next++ = '?';
        --outLeft;
        do {
            ++in;
            --inLeft;
        } while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
    }
    iconv_close(handle);
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace talven
