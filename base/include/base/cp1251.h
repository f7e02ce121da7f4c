#pragma once

#include <memory>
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
    // The C library's converter, kept out of this header so its includers do not see <iconv.h>.
    struct Converter;

    std::unique_ptr<Converter> converter_;
};

// Turns the program's UTF-8 into Windows-1251, for files the writer reads; a character the code page
// lacks becomes "?".
std::string EncodeCp1251(std::string_view utf8);

} // namespace talven
