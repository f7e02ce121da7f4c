#include "exchange/durable_file.h"

#include "base/error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talven {

namespace {

[[noreturn]] void Fail(const char* what, const std::string& path, int error)
{
    throw Error(std::string(what) + " \"" + path + "\". " + std::strerror(error));
}

// Writes all of the bytes; false with errno set when the system refuses.
bool WriteAll(int fd, const char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

} // namespace

void AppendLine(const std::string& path, const std::string& line)
{
    const Descriptor file(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    if (file.Get() < 0)
        Fail("Cannot write file", path, errno);
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0)
        Fail("Cannot write file", path, errno);
    char last = '\n';
    if (status.st_size > 0 && ::pread(file.Get(), &last, 1, status.st_size - 1) != 1)
        Fail("Cannot read file", path, errno);
    const std::string bytes = last == '\n' ? line : "\n" + line;
    if (!WriteAll(file.Get(), bytes.data(), bytes.size()))
        Fail("Cannot write file", path, errno);
}

void ReplaceWholeFile(const std::string& path, const std::string& content)
{
    std::string temporary = path + ".XXXXXX";
    const Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.Get() < 0)
        Fail("Cannot write file", path, errno);
    // Readable by the writer, as a file the writer made itself would be.
    if (::fchmod(file.Get(), 0644) != 0 || !WriteAll(file.Get(), content.data(), content.size()) || ::fsync(file.Get()) != 0 ||
        ::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        Fail("Cannot write file", path, error);
    }
}

std::string ReadSmallFile(const std::string& path)
{
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0) {
        if (errno == ENOENT)
            return {};
        Fail("Cannot read file", path, errno);
    }
    std::string content;
    char chunk[16 * 1024];
    for (;;) {
        const ssize_t count = ::read(file.Get(), chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            Fail("Cannot read file", path, errno);
        if (count == 0)
            return content;
        content.append(chunk, static_cast<std::size_t>(count));
    }
}

void CreateFolders(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (!folder.empty() && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            Fail("Cannot write file", folder, errno);
        if (slash == std::string::npos)
            return;
    }
}

} // namespace talven
