#include "base/file_system.h"

#include "base/error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talven {

namespace {

std::string FailureMessage(const char* what, const std::string& path, int error)
{
    return std::string(what) + " \"" + path + "\". " + std::strerror(error);
}

} // namespace

std::string LinkRefusedMessage(const std::string& path)
{
    return "Файл " + path + " является символической ссылкой: TALVEN не открывает файлы обмена по ссылкам";
}

std::string NotRegularFileMessage(const std::string& path)
{
    return "Файл " + path + " не является обычным файлом";
}

bool IsRegularFile(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool RemoveFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

namespace {

FileIdentity IdentityOf(const struct stat& status)
{
    constexpr std::int64_t NanosecondsPerSecond = 1'000'000'000;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                        static_cast<std::uint64_t>(status.st_size),
                        static_cast<std::int64_t>(status.st_mtim.tv_sec) * NanosecondsPerSecond + status.st_mtim.tv_nsec};
}

} // namespace

std::optional<FileIdentity> IdentifyFile(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return IdentityOf(status);
}

struct ReadLockedFile::Handle {
    int fd = -1;
};

ReadLockedFile::ReadLockedFile(const std::string& path) : path_(path), handle_(std::make_unique<Handle>())
{
    // Without following a link, and without waiting for a writer as a FIFO would (what the file is
    // the exchange checks tell from the open descriptor).
    handle_->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (handle_->fd < 0 && errno == ELOOP)
        throw Error(LinkRefusedMessage(path));
    if (handle_->fd < 0)
        throw Error(FailureMessage("Cannot open file", path, errno));

    // An open-file-description lock belongs to this descriptor alone, so nothing else the process
    // opens or closes on the same file can drop it.
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(handle_->fd, F_OFD_SETLK, &lock) != 0) {
        const int error = errno;
        ::close(handle_->fd);
        throw Error(FailureMessage("Cannot open file", path, error));
    }
}

ReadLockedFile::~ReadLockedFile()
{
    ::close(handle_->fd);
}

std::size_t ReadLockedFile::Read(char* buffer, std::size_t size)
{
    ssize_t count = 0;
    do {
        count = ::read(handle_->fd, buffer, size);
    } while (count < 0 && errno == EINTR);
    if (count < 0)
        throw Error(FailureMessage("Cannot read file", path_, errno));
    return static_cast<std::size_t>(count);
}

std::uint64_t ReadLockedFile::Size()
{
    struct stat status {};
    if (::fstat(handle_->fd, &status) != 0)
        throw Error(FailureMessage("Cannot read file", path_, errno));
    return static_cast<std::uint64_t>(status.st_size);
}

} // namespace talven

namespace talven {

FileIdentity ReadLockedFile::Identity() const
{
    struct stat status {};
    if (::fstat(handle_->fd, &status) != 0)
        throw Error(FailureMessage("Cannot read file", path_, errno));
    return IdentityOf(status);
}

std::intptr_t ReadLockedFile::NativeHandle() const { return handle_->fd; }

// Looking for data takes the file's inode lock, which every write holds to its end (tmpfs, ext4,
// XFS, Btrfs): a write that was under way while the file was read has finished when this returns.
void ReadLockedFile::AwaitWrites()
{
    ::lseek(handle_->fd, 0, SEEK_DATA);
}

void ReadLockedFile::Rewind()
{
    if (::lseek(handle_->fd, 0, SEEK_SET) != 0)
        throw Error(FailureMessage("Cannot read file", path_, errno));
}

} // namespace talven
