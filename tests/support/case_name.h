#pragma once

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

namespace talven::testing {

// A test name for a case given by a text: letters, digits and "_" stay, every other character is
// spelled out, the parts joined by "_" (" -$10" is "Blank_Minus_Dollar_10", "" is "Empty").
inline std::string CaseName(std::string_view text)
{
    if (text.empty())
        return "Empty";
    std::string name;
    bool inWord = false;
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '_') {
            if (!inWord && !name.empty())
                name += '_';
            name += c;
            inWord = true;
            continue;
        }
        std::string spelled;
        switch (c) {
        case ' ': spelled = "Blank"; break;
        case '\t': spelled = "Tab"; break;
        case '-': spelled = "Minus"; break;
        case '+': spelled = "Plus"; break;
        case '$': spelled = "Dollar"; break;
        case ',': spelled = "Comma"; break;
        case '.': spelled = "Dot"; break;
        case ':': spelled = "Colon"; break;
        case ';': spelled = "Semicolon"; break;
        case '/': spelled = "Slash"; break;
        default: {
            char hex[4];
            std::snprintf(hex, sizeof hex, "x%02X", byte);
            spelled = hex;
        }
        }
        if (!name.empty())
            name += '_';
        name += spelled;
        inWord = false;
    }
    return name;
}

} // namespace talven::testing
