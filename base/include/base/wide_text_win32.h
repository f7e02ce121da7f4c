#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talven {

// Texts are UTF-8 inside the program and UTF-16 at the Win32 "W" functions: converted at the boundary.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// The system's message for an error or status code, its trailing blanks, control characters and
// full stops removed; nothing when the system has no text for it.
std::optional<std::string> SystemMessageText(std::uint32_t code);

} // namespace talven
