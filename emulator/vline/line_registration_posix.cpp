/*
 * Publishes a line as a symbolic link guarded by a locked file, and removes both when the line
 * ends. Because lock files get deleted, LockName must make sure that the file it locked is still
 * the one under the name. The link and the lock file are changed only while the lock is held, in
 * the constructor's failure paths and in the destructor alike.
 */
#include "emulator/vline/line_registration.h"

#include "emulator/make_folders.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace talven::vline {
namespace {

std::string LinkTarget(const std::string& path)
{
    std::vector<char> buffer(4096);
    const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
    return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
}

// Opens and locks the name's lock file. A line that ends removes its lock file while it holds the lock,
// so a lock taken on a file that is no longer the one under that name is taken again on the new one.
int LockName(const std::string& lockPath, const std::string& name, const std::string& linkPath)
{
    for (;;) {
        const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock < 0)
            throw std::runtime_error("не удалось открыть " + lockPath + ": " + std::strerror(errno));
        // A live holder makes this fail at once rather than wait, and the name is reported as
        // taken.
        if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
            close(lock);
            throw std::runtime_error("линия " + name + " уже запущена (" + linkPath + "); выберите другое имя: --name");
        }
        struct stat held {};
        struct stat named {};
        // Say B opens the file with inode 10, then A deletes it and lets go. B can now lock inode
        // 10 while C creates and locks inode 11 under the same name. Comparing device and inode
        // exposes B's stale lock; a name that is gone fails stat and is retried as well.
        if (fstat(lock, &held) == 0 && stat(lockPath.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            return lock;
        close(lock);
    }
}

} // namespace

bool ValidLineName(const std::string& name)
{
    // A slash, "." or ".." would make the joined path name something other than an entry of its
    // folder.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

LineRegistration::LineRegistration(const std::string& portsFolder, const std::string& lockFolder,
                                   const std::string& name, const std::string& target)
    : path_(portsFolder + "/" + name), lockPath_(lockFolder + "/" + name + ".lock"), target_(target)
{
    try {
        emulator::MakeFolders(portsFolder);
        emulator::MakeFolders(lockFolder);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string("не удалось создать папку ") + e.what());
    }
    lock_ = LockName(lockPath_, name, path_);
    if (unlink(path_.c_str()) != 0 && errno != ENOENT) {
        // The destructor does not run when a constructor throws, so the lock file and descriptor
        // are released by hand here, the file first.
        unlink(lockPath_.c_str());
        close(lock_);
        throw std::runtime_error("не удалось заменить " + path_ + ": " + std::strerror(errno));
    }
    if (symlink(target.c_str(), path_.c_str()) != 0) {
        unlink(lockPath_.c_str());
        close(lock_);
        throw std::runtime_error("не удалось создать " + path_ + ": " + std::strerror(errno));
    }
}

LineRegistration::~LineRegistration()
{
    // The link goes while the lock is still held, so a successor's new link cannot be mistaken for
    // this one.
    if (LinkTarget(path_) == target_)
        unlink(path_.c_str());
    // The file is deleted before the lock is dropped. In the reverse order another line could lock
    // it in between and then lose its lock file.
    unlink(lockPath_.c_str());
    close(lock_);
}

} // namespace talven::vline
