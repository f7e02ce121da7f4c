#include "emulator/vline/line_registration.h"

#include "emulator/make_folders.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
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

} // namespace

bool ValidLineName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

LineRegistration::LineRegistration(const std::string& portsFolder, const std::string& lockFolder,
                                   const std::string& name, const std::string& target)
    : path_(portsFolder + "/" + name), target_(target)
{
    try {
        emulator::MakeFolders(portsFolder);
        emulator::MakeFolders(lockFolder);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string("не удалось создать папку ") + e.what());
    }
    const std::string lockPath = lockFolder + "/" + name + ".lock";
    lock_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_ < 0)
        throw std::runtime_error("не удалось открыть " + lockPath + ": " + std::strerror(errno));
    if (flock(lock_, LOCK_EX | LOCK_NB) != 0) {
        close(lock_);
        throw std::runtime_error("линия " + name + " уже запущена (" + path_ + "); выберите другое имя: --name");
    }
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
    if (LinkTarget(path_) == target_)
        unlink(path_.c_str());
    close(lock_);
}

} // namespace talven::vline
