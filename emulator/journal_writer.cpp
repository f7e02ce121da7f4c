#include "emulator/journal_writer.h"

#include "emulator/make_folders.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace talven::emulator {
namespace {

// Length of the valid UTF-8 sequence starting text[i], or 0.
std::size_t SequenceLength(std::string_view text, std::size_t i)
{
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t min = 0;
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    std::uint32_t code = lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3Fu);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

std::string JsonString(std::string_view text)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t length = SequenceLength(text, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (length > 1) {
            out.append(text.substr(i, length));
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
        i += length;
    }
    return out + "\"";
}

JsonObject& JsonObject::AddRaw(std::string_view name, std::string_view json)
{
    if (!body_.empty())
        body_ += ",";
    body_ += JsonString(name) + ":";
    body_.append(json);
    return *this;
}

JsonObject& JsonObject::Add(std::string_view name, std::string_view text) { return AddRaw(name, JsonString(text)); }

JsonObject& JsonObject::Add(std::string_view name, std::int64_t number) { return AddRaw(name, std::to_string(number)); }

void AppendToFile(const std::string& path, const std::string& text)
{
    constexpr int Flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
    // The folders are made only when missing: the journal is appended to at every call.
    int fd = open(path.c_str(), Flags, 0644);
    if (fd < 0 && errno == ENOENT) {
        MakeFoldersOf(path);
        fd = open(path.c_str(), Flags, 0644);
    }
    if (fd < 0)
        throw std::runtime_error(path + ": " + std::strerror(errno));
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = errno;
            close(fd);
            throw std::runtime_error(path + ": " + std::strerror(error));
        }
        written += static_cast<std::size_t>(n);
    }
    if (close(fd) != 0)
        throw std::runtime_error(path + ": " + std::strerror(errno));
}

} // namespace talven::emulator
