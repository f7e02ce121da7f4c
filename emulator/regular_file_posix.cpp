#include "emulator/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace talven::emulator {
namespace {

[[noreturn]] void Fail(const std::string& path, int error) { throw std::runtime_error(path + ": " + std::strerror(error)); }

// Opened without waiting (a FIFO would wait for a writer) and judged on the opened file itself.
int OpenRegular(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return -1;
        Fail(path, errno);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw std::runtime_error(NotRegularFile(path));
    }
    return fd;
}

} // namespace

std::string NotRegularFile(const std::string& path) { return path + ": это не обычный файл"; }

std::optional<std::uint64_t> RegularFileSize(const std::string& path)
{
    const int fd = OpenRegular(path);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    const int error = ::fstat(fd, &status) == 0 ? 0 : errno;
    ::close(fd);
    if (error != 0)
        Fail(path, error);
    return static_cast<std::uint64_t>(status.st_size);
}

std::optional<std::string> ReadRegularFile(const std::string& path, std::uint64_t limit)
{
    const int fd = OpenRegular(path);
    if (fd < 0)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(limit), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            Fail(path, error);
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    return bytes;
}

} // namespace talven::emulator
