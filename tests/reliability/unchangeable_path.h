#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talven::testing {

// Keeps a file or a folder from being changed while it lives (a folder's entries from being added,
// deleted or renamed): by its permissions for an ordinary user and, since permissions do not stop
// root, by the immutable attribute as well. Active() tells whether a real change is refused here.
class UnchangeablePath {
public:
    explicit UnchangeablePath(std::string path) : path_(std::move(path))
    {
        struct stat status {};
        if (::stat(path_.c_str(), &status) != 0)
            return;
        mode_ = status.st_mode & 07777;
        const bool folder = S_ISDIR(status.st_mode);
        ::chmod(path_.c_str(), folder ? 0555 : 0444);
        immutable_ = SetImmutable(true);
        // A file's owner may give it its rights back, or rename a new file over it: for an ordinary
        // user the file's folder is kept from changing as well.
        if (!immutable_ && !folder && ::geteuid() != 0) {
            parent_ = path_.substr(0, path_.find_last_of('/'));
            struct stat above {};
            if (::stat(parent_.c_str(), &above) == 0) {
                parentMode_ = above.st_mode & 07777;
                ::chmod(parent_.c_str(), 0555);
            }
        }
        active_ = immutable_ || ::geteuid() != 0;
    }

    ~UnchangeablePath()
    {
        if (immutable_)
            SetImmutable(false);
        if (parentMode_)
            ::chmod(parent_.c_str(), parentMode_);
        if (mode_)
            ::chmod(path_.c_str(), mode_);
    }

    UnchangeablePath(const UnchangeablePath&) = delete;
    UnchangeablePath& operator=(const UnchangeablePath&) = delete;

    bool Active() const { return active_; }

private:
    bool SetImmutable(bool on) const
    {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    std::string path_;
    std::string parent_;
    mode_t mode_ = 0;
    mode_t parentMode_ = 0;
    bool immutable_ = false;
    bool active_ = false;
};

inline constexpr const char* NothingUnchangeable =
    "this system lets every change through (root, and no immutable attribute on this file system)";

} // namespace talven::testing
