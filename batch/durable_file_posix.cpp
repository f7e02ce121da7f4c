#include "batch/durable_file.h"

#include "base/descriptor_posix.h"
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

// Opens one of our own files without following a link and without blocking on a FIFO, then checks
// on the descriptor that it is a regular file of the user's own.
int OpenOwnFile(const std::string& path, int flags, const char* what, struct stat& status)
{
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        const int error = S_ISREG(status.st_mode) ? EPERM : EINVAL;
        ::close(fd);
        Fail(what, path, error);
    }
    // Reads and writes of a regular file never block; the flag was only for the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace

void AppendLine(const std::string& path, const std::string& line)
{
    struct stat status {};
    const Descriptor file(OpenOwnFile(path, O_RDWR | O_APPEND | O_CREAT, "Cannot write file", status));
    if (file.Get() < 0)
        Fail("Cannot write file", path, errno);
    char last = '\n';
    if (status.st_size > 0 && ::pread(file.Get(), &last, 1, status.st_size - 1) != 1)
        Fail("Cannot read file", path, errno);
    const std::string bytes = last == '\n' ? line : "\n" + line;
    if (!WriteAll(file.Get(), bytes.data(), bytes.size()) || ::fsync(file.Get()) != 0) {
        // A full disk takes part of the line: it is taken back, so that no torn line stays behind.
        const int error = errno;
        if (::ftruncate(file.Get(), status.st_size) == 0)
            ::fsync(file.Get());
        Fail("Cannot write file", path, error);
    }
}

void ReplaceWholeFile(const std::string& path, const std::string& content, unsigned mode)
{
    std::string temporary = path + ".XXXXXX";
    const Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.Get() < 0)
        Fail("Cannot write file", path, errno);
    // The data must be on the disk before the name points at it, or a power cut leaves an empty file.
    if (::fchmod(file.Get(), static_cast<mode_t>(mode)) != 0 || !WriteAll(file.Get(), content.data(), content.size()) ||
        ::fsync(file.Get()) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        Fail("Cannot write file", path, error);
    }
}

bool IsTemporaryOf(const std::string& name, const std::string& fileName)
{
    // mkostemp's six characters are letters and digits.
    if (name.size() != fileName.size() + 7 || name.compare(0, fileName.size() + 1, fileName + ".") != 0)
        return false;
    for (std::size_t i = fileName.size() + 1; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Fills bytes from the file's offset on; gives how many were read: fewer where the file was cut
// short since it was opened (what is left of it is read as it now stands).
std::size_t ReadAt(int fd, std::string& bytes, std::uint64_t offset, const std::string& path)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            Fail("Cannot read file", path, errno);
        if (count == 0)
            break;
        done += static_cast<std::size_t>(count);
    }
    return done;
}

std::string ReadFileTail(const std::string& path, std::uint64_t maxBytes, bool& fromStart)
{
    fromStart = true;
    struct stat status {};
    const Descriptor file(OpenOwnFile(path, O_RDONLY, "Cannot read file", status));
    if (file.Get() < 0) {
        if (errno == ENOENT)
            return {};
        Fail("Cannot read file", path, errno);
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    const std::uint64_t start = size > maxBytes ? size - maxBytes : 0;
    fromStart = start == 0;
    std::string content(static_cast<std::size_t>(size - start), '\0');
    content.resize(ReadAt(file.Get(), content, start, path));
    return content;
}

void ReadFileBackwards(const std::string& path, std::size_t pieceBytes,
                       const std::function<bool(const std::string& piece, std::uint64_t offset)>& take)
{
    struct stat status {};
    const Descriptor file(OpenOwnFile(path, O_RDONLY, "Cannot read file", status));
    if (file.Get() < 0) {
        if (errno == ENOENT)
            return;
        Fail("Cannot read file", path, errno);
    }
    std::string piece;
    for (auto end = static_cast<std::uint64_t>(status.st_size); end > 0;) {
        const std::uint64_t start = end > pieceBytes ? end - pieceBytes : 0;
        piece.resize(static_cast<std::size_t>(end - start));
        piece.resize(ReadAt(file.Get(), piece, start, path));
        if (!take(piece, start))
            return;
        end = start;
    }
}

unsigned ReadBitsOf(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return 0600;
    return 0600 | (static_cast<unsigned>(status.st_mode) & 0044);
}

void CreateFolders(const std::string& path)
{
    for (const std::string& folder : FoldersOnTheWay(path, "/"))
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            Fail("Cannot write file", folder, errno);
}

struct AppendOnlyFile::Handle {
    int fd = -1;
};

AppendOnlyFile::AppendOnlyFile(const std::string& path) : path_(path), handle_(std::make_unique<Handle>())
{
    struct stat status {};
    handle_->fd = OpenOwnFile(path, O_WRONLY | O_APPEND | O_CREAT, "Cannot write file", status);
    if (handle_->fd < 0)
        Fail("Cannot write file", path, errno);
}

AppendOnlyFile::~AppendOnlyFile()
{
    ::close(handle_->fd);
}

void AppendOnlyFile::Append(const std::string& bytes, bool flush)
{
    if (!WriteAll(handle_->fd, bytes.data(), bytes.size()) || (flush && ::fdatasync(handle_->fd) != 0))
        Fail("Cannot write file", path_, errno);
}

void AppendOnlyFile::Clear()
{
    if (::ftruncate(handle_->fd, 0) != 0)
        Fail("Cannot write file", path_, errno);
}

} // namespace talven
