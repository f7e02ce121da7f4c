#include "shell/single_instance_qt.h"

#include "base/error.h"
#include "base/user_folders.h"
#include "batch/durable_file.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace talven {
namespace {

// The folder open, when it is the user's own, not a link, and closed to everyone else.
int OpenOwnFolder(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// "talven/run" in the user's data folder, made the user's own with mode 0700 when it is not yet.
int OpenDataRunFolder(std::string& path)
{
    // The data folder holds the history and the journal: created for the user alone.
    const std::string talven = UserDataHome() + "/talven";
    CreateFolders(talven);
    path = talven + "/run";
    ::mkdir(path.c_str(), 0700);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || status.st_uid != ::geteuid()) {
        if (fd >= 0)
            ::close(fd);
        throw Error("The folder '" + path + "' for TALVEN's lock is not a folder of this user's own");
    }
    if ((status.st_mode & 077) != 0)
        ::fchmod(fd, 0700);
    return fd;
}

// The runtime folder when the user's own and 0700, opened; -1 when there is none such.
int OpenRuntimeFolder(std::string& path)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    for (const std::string& candidate : {std::string(runtime && runtime[0] == '/' ? runtime : ""),
                                        "/run/user/" + std::to_string(::geteuid())}) {
        if (candidate.empty())
            continue;
        const int fd = OpenOwnFolder(candidate);
        if (fd >= 0) {
            path = candidate;
            return fd;
        }
    }
    return -1;
}

// The runtime folder when the user's own and 0700, else the data folder's; opened.
int OpenInstanceFolder(std::string& path)
{
    const int fd = OpenRuntimeFolder(path);
    return fd >= 0 ? fd : OpenDataRunFolder(path);
}

// Whether a process holds an exclusive flock on the file with that inode number, as the kernel lists
// its locks. Reading the list takes no lock: probing the lock would make a TALVEN that starts in that
// instant find it taken, and end. The device is not compared, because an overlay file system shows
// another one than the lock's; another file's lock of the same number can only say "running".
bool FlockHeld(ino_t inode)
{
    std::FILE* locks = std::fopen("/proc/locks", "re");
    if (!locks)
        throw Error(std::string("Cannot read file \"/proc/locks\". ") + std::strerror(errno));
    char line[256];
    bool held = false;
    while (!held && std::fgets(line, sizeof line, locks)) {
        // "1: FLOCK  ADVISORY  WRITE 4711 fe:00:5369729 0 EOF"; a waiter's line has "->" before FLOCK.
        char kind[16] = {};
        char mode[16] = {};
        char access[16] = {};
        unsigned long long number = 0;
        held = std::sscanf(line, "%*d: %15s %15s %15s %*d %*x:%*x:%llu", kind, mode, access, &number) == 4 &&
               std::strcmp(kind, "FLOCK") == 0 && std::strcmp(access, "WRITE") == 0 && number == inode;
    }
    std::fclose(locks);
    return held;
}

// The profile's name among the user's runtime files: its settings file, hashed.
std::string ProfileName(const QString& settingsFile)
{
    const QByteArray path = QFileInfo(settingsFile).absoluteFilePath().toUtf8();
    return "talven-" + QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(16).toStdString();
}

bool Address(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

SingleInstance::SingleInstance(const QString& settingsFile) : name_(ProfileName(settingsFile))
{
    folderFd_ = OpenInstanceFolder(folder_);
    lockFd_ = ::openat(folderFd_, (name_ + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat status {};
    if (lockFd_ < 0 || ::fstat(lockFd_, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        if (lockFd_ >= 0)
            ::close(lockFd_);
        ::close(folderFd_);
        throw Error("The lock file '" + LockFile() + "' is not a file of this user's own");
    }
    first_ = ::flock(lockFd_, LOCK_EX | LOCK_NB) == 0;
    if (first_)
        Listen();
}

bool SingleInstance::Running(const QString& settingsFile)
{
    std::string folder;
    int folderFd = OpenRuntimeFolder(folder);
    if (folderFd < 0)
        folderFd = OpenOwnFolder(UserDataHome() + "/talven/run");
    if (folderFd < 0)
        return false;
    struct stat lock {};
    const bool exists = ::fstatat(folderFd, (ProfileName(settingsFile) + ".lock").c_str(), &lock, AT_SYMLINK_NOFOLLOW) == 0;
    ::close(folderFd);
    return exists && S_ISREG(lock.st_mode) && FlockHeld(lock.st_ino);
}

SingleInstance::~SingleInstance()
{
    notifier_.reset();
    if (listenFd_ >= 0) {
        ::unlinkat(folderFd_, (name_ + ".socket").c_str(), 0);
        ::close(listenFd_);
    }
    // The lock file stays: removing it would let a start that opened it meanwhile lock a file that
    // no longer has a name.
    if (lockFd_ >= 0)
        ::close(lockFd_);
    if (folderFd_ >= 0)
        ::close(folderFd_);
}

std::string SingleInstance::SocketAddress() const
{
    return "/proc/self/fd/" + std::to_string(folderFd_) + "/" + name_ + ".socket";
}

void SingleInstance::Listen()
{
    // The lock is ours, so a socket left beside it belongs to a TALVEN that has ended.
    ::unlinkat(folderFd_, (name_ + ".socket").c_str(), 0);
    sockaddr_un address{};
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd_ < 0 || !Address(SocketAddress(), address) ||
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::fchmodat(folderFd_, (name_ + ".socket").c_str(), 0600, 0) != 0 || ::listen(listenFd_, 8) != 0) {
        // Without the socket this TALVEN still runs alone; a second start only cannot show it.
        if (listenFd_ >= 0)
            ::close(listenFd_);
        listenFd_ = -1;
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(listenFd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { TakeRequests(); });
}

// Every connection is one request to show the window; only the user's own processes are heard.
void SingleInstance::TakeRequests()
{
    for (;;) {
        const int peer = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peer < 0)
            return;
        ucred credentials{};
        socklen_t size = sizeof credentials;
        const bool own = ::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
                         credentials.uid == ::geteuid();
        ::close(peer);
        if (own && OnShowRequest)
            OnShowRequest();
    }
}

bool SingleInstance::AskFirstToShow()
{
    sockaddr_un address{};
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool asked = Address(SocketAddress(), address) &&
                       ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return asked;
}

} // namespace talven
