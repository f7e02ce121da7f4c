/*
 * Publishes a line under a name for as long as the object lives: a symbolic link in the ports
 * folder points at the target, and a locked file in the lock folder keeps the name to one holder.
 * The constructor takes the lock before it touches the link, and the destructor removes the link
 * before it lets the lock go. ValidLineName tells whether a name can stand as one path component;
 * the constructor joins the name into its paths without calling it.
 */
#include "emulator/vline/line_registration.h"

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

void MakeFolders(const std::string& folder)
{
    // The added slash lets the loop reach the last folder too, and searching from 1 skips the
    // root. For "/a/b" it makes "/a", then "/a/b".
    const std::string path = folder + "/";
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            throw std::runtime_error("не удалось создать папку " + part + ": " + std::strerror(errno));
    }
}

std::string LinkTarget(const std::string& path)
{
    std::vector<char> buffer(4096);
    const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
    // readlink adds no terminating zero, so the length must come from n. A failure gives an empty
    // string.
    return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
}

} // namespace

bool ValidLineName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

LineRegistration::LineRegistration(const std::string& portsFolder, const std::string& lockFolder,
                                   const std::string& name, const std::string& target)
    : path_(portsFolder + "/" + name), target_(target)
{
    MakeFolders(portsFolder);
    MakeFolders(lockFolder);
    const std::string lockPath = lockFolder + "/" + name + ".lock";
    lock_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_ < 0)
        throw std::runtime_error("не удалось открыть " + lockPath + ": " + std::strerror(errno));
    // The lock attempt does not wait: a name in use is reported at once. The kernel drops the lock
    // when its holder dies, so a lock file left on disk does not block the name.
    if (flock(lock_, LOCK_EX | LOCK_NB) != 0) {
        close(lock_);
        throw std::runtime_error("линия " + name + " уже запущена (" + path_ + "); выберите другое имя: --name");
    }
    // symlink fails on an existing path, so a link left by an earlier run must go first. Its
    // absence is fine.
    if (unlink(path_.c_str()) != 0 && errno != ENOENT) {
        close(lock_);
        throw std::runtime_error("не удалось заменить " + path_ + ": " + std::strerror(errno));
    }
    if (symlink(target.c_str(), path_.c_str()) != 0) {
        close(lock_);
        throw std::runtime_error("не удалось создать " + path_ + ": " + std::strerror(errno));
    }
}

LineRegistration::~LineRegistration()
{
    // The link is removed only while it still points at this line's target, so one that was
    // redirected meanwhile survives.
    if (LinkTarget(path_) == target_)
        unlink(path_.c_str());
    close(lock_);
}

} // namespace talven::vline
