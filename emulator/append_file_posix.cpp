#include "emulator/append_file.h"

#include "emulator/make_folders.h"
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

// The folders are made only when missing. Opened without waiting, as a FIFO in the file's place would
// wait for a reader, and refused unless it is a regular file.
int OpenForAppending(const std::string& path)
{
    constexpr int Flags = O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = open(path.c_str(), Flags, 0644);
    if (fd < 0 && errno == ENOENT) {
        MakeFoldersOf(path);
        fd = open(path.c_str(), Flags, 0644);
    }
    // A FIFO that nobody reads refuses a writer that will not wait.
    if (fd < 0 && errno == ENXIO)
        throw std::runtime_error(NotRegularFile(path));
    if (fd < 0)
        Fail(path, errno);
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        throw std::runtime_error(NotRegularFile(path));
    }
    return fd;
}

} // namespace

void AppendToFile(const std::string& path, const std::string& text)
{
    const int fd = OpenForAppending(path);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = errno;
            close(fd);
            Fail(path, error);
        }
        written += static_cast<std::size_t>(n);
    }
    if (close(fd) != 0)
        Fail(path, errno);
}

} // namespace talven::emulator
