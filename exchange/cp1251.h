#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace talven {

// Turns Windows-1251 text, the code page of the command file, into the program's UTF-8.
class Cp1251Decoder {
public:
    Cp1251Decoder();
    ~Cp1251Decoder();
    Cp1251Decoder(const Cp1251Decoder&) = delete;
    Cp1251Decoder& operator=(const Cp1251Decoder&) = delete;

    std::string Decode(std::string_view bytes);

private:
    iconv_t converter_;
};

} // namespace talven
