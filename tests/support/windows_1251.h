#pragma once

#include <iconv.h>

#include <stdexcept>
#include <string>

namespace talven::testing {

// The text as the writer's files hold it: UTF-8 in, Windows-1251 out. A character the code page
// lacks is the test's own mistake, and fails it.
inline std::string ToWindows1251(const std::string& utf8)
{
    const iconv_t converter = ::iconv_open("WINDOWS-1251", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv has no WINDOWS-1251");
    std::string in = utf8;
    std::string out(in.size(), '\0'); // never longer than its UTF-8 form
    char* from = in.data();
    std::size_t fromLeft = in.size();
    char* to = out.data();
    std::size_t toLeft = out.size();
    const bool converted = ::iconv(converter, &from, &fromLeft, &to, &toLeft) != static_cast<std::size_t>(-1);
    ::iconv_close(converter);
    if (!converted)
        throw std::runtime_error("not a Windows-1251 text: " + utf8);
    out.resize(out.size() - toLeft);
    return out;
}

} // namespace talven::testing
