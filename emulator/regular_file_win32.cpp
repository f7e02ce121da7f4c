#include "emulator/regular_file.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace talven::emulator {
namespace {

// The path is UTF-8: opened as a narrow one, Windows would read it in the ANSI code page.
std::filesystem::path Native(const std::string& path) { return std::filesystem::path(std::u8string(path.begin(), path.end())); }

// False when nothing is there. A named pipe or a device cannot stand in a folder's place on Windows;
// a folder can.
bool Present(const std::string& path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(Native(path), error);
    if (status.type() == std::filesystem::file_type::not_found)
        return false;
    if (error)
        throw std::runtime_error(path + ": " + error.message());
    if (status.type() != std::filesystem::file_type::regular)
        throw std::runtime_error(NotRegularFile(path));
    return true;
}

} // namespace

std::string NotRegularFile(const std::string& path) { return path + ": это не обычный файл"; }

std::optional<std::uint64_t> RegularFileSize(const std::string& path)
{
    if (!Present(path))
        return std::nullopt;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(Native(path), error);
    if (error)
        throw std::runtime_error(path + ": " + error.message());
    return static_cast<std::uint64_t>(size);
}

std::optional<std::string> ReadRegularFile(const std::string& path, std::uint64_t limit)
{
    if (!Present(path))
        return std::nullopt;
    std::ifstream in(Native(path), std::ios::binary);
    if (!in)
        throw std::runtime_error(path + ": " + std::error_code(errno, std::generic_category()).message());
    std::string bytes(static_cast<std::size_t>(limit), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

} // namespace talven::emulator
