#include "base/cp1251.h"

#include "base/error.h"
#include "base/wide_text_win32.h"

#include "base/windows_win32.h"

#include <climits>

namespace talven {

// The system's own code page table does the work; nothing is held between calls.
struct Cp1251Decoder::Converter {};

Cp1251Decoder::Cp1251Decoder() : converter_(std::make_unique<Converter>()) {}

Cp1251Decoder::~Cp1251Decoder() = default;

std::string Cp1251Decoder::Decode(std::string_view bytes)
{
    if (bytes.empty())
        return {};
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        throw Error("Cannot convert from Windows-1251: the text is too long");
    constexpr UINT Windows1251 = 1251;
    const int size = static_cast<int>(bytes.size());
    // Every byte is one UTF-16 unit in this code page, so the output is as long as the input.
    std::wstring wide(bytes.size(), L'\0');
    const int written = MultiByteToWideChar(Windows1251, 0, bytes.data(), size, wide.data(), size);
    if (written == 0) {
        const std::optional<std::string> reason = SystemMessageText(GetLastError());
        throw Error("Cannot convert from Windows-1251: " + reason.value_or("the system refused"));
    }
    wide.resize(static_cast<std::size_t>(written));
    return Utf8FromWide(wide);
}

std::string EncodeCp1251(std::string_view utf8)
{
    const std::wstring wide = WideFromUtf8(utf8);
    if (wide.empty())
        return {};
    if (wide.size() > static_cast<std::size_t>(INT_MAX))
        throw Error("Cannot convert to Windows-1251: the text is too long");
    constexpr UINT Windows1251 = 1251;
    const int size = static_cast<int>(wide.size());
    std::string out(wide.size() * 2, '\0');
    const int written = WideCharToMultiByte(Windows1251, 0, wide.data(), size, out.data(), static_cast<int>(out.size()),
                                            "?", nullptr);
    if (written == 0) {
        const std::optional<std::string> reason = SystemMessageText(GetLastError());
        throw Error("Cannot convert to Windows-1251: " + reason.value_or("the system refused"));
    }
    out.resize(static_cast<std::size_t>(written));
    return out;
}

} // namespace talven
