#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace talven::emulator {

// A JSON string literal of UTF-8 text; a byte that is not valid UTF-8 becomes U+FFFD.
std::string JsonString(std::string_view text);

// Builds one JSON object, fields in the order added.
class JsonObject {
public:
    JsonObject& Add(std::string_view name, std::string_view text);
    JsonObject& Add(std::string_view name, std::int64_t number);
    JsonObject& AddRaw(std::string_view name, std::string_view json);
    std::string Text() const { return "{" + body_ + "}"; }

private:
    std::string body_;
};

// Appends text in one write, creating the file and its folder when missing. Throws std::runtime_error.
void AppendToFile(const std::string& path, const std::string& text);

} // namespace talven::emulator
