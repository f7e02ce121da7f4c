#include "exchange/exchange_trust.h"

#include "base/descriptor_posix.h"
#include "base/error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace talven {
namespace {

std::string AccountName(uid_t account)
{
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(account, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return std::to_string(account);
}

struct Accounts {
    uid_t own;
    const std::string& writer;
};

// The checks on an opened exchange file: a regular file of a trusted account, with no second name
// through which another could have brought it in.
void CheckFile(const std::string& path, int fd, const Accounts& accounts)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        throw Error(NotRegularFileMessage(path));
    if (S_ISLNK(status.st_mode))
        throw Error(LinkRefusedMessage(path));
    if (!S_ISREG(status.st_mode))
        throw Error(NotRegularFileMessage(path));
    if (status.st_uid != accounts.own && status.st_uid != 0) {
        const std::string owner = AccountName(status.st_uid);
        if (accounts.writer.empty() || owner != accounts.writer)
            throw Error("Файл " + path + " принадлежит пользователю " + owner +
                        ": TALVEN выполняет файлы обмена только своего пользователя или указанного в настройке "
                        "WriterAccount");
    }
    if (status.st_nlink > 1)
        throw Error("Файл " + path + " имеет ещё одно имя (жёсткую ссылку): TALVEN не выполняет файлы обмена, "
                                     "которые могли попасть в каталог из другого места");
}

// The folder, opened without following a link; the files are looked up in the folder so opened.
int OpenFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
        struct stat status {};
        if (::lstat(folder.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
            throw Error("Каталог обмена " + folder +
                        " является символической ссылкой: укажите в TALVEN сам каталог, а не ссылку на него");
    }
    if (fd < 0)
        throw Error("Каталог обмена " + folder + " не открывается: " + std::strerror(errno));
    struct stat status {};
    if (::fstat(fd, &status) != 0 || ((status.st_mode & S_IWOTH) && !(status.st_mode & S_ISVTX))) {
        ::close(fd);
        throw Error("Каталог обмена " + folder +
                    " доступен для записи всем пользователям: любой из них мог бы подменить файл команд");
    }
    return fd;
}

std::string LastName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

} // namespace

void CheckExchangeTrust(const std::string& folder, const std::string& flagFile, const ReadLockedFile& commandFile,
                        const std::string& writerAccount, std::uint32_t ownAccount)
{
    const Accounts accounts{static_cast<uid_t>(ownAccount), writerAccount};
    const Descriptor folderFd(OpenFolder(folder));

    // A path handle needs no right to read: the flag file's owner and type are all that is asked.
    const Descriptor flag(
        ::openat(folderFd.Get(), LastName(flagFile).c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (flag.Get() >= 0)
        CheckFile(flagFile, flag.Get(), accounts);
    else if (errno != ENOENT)
        throw Error(NotRegularFileMessage(flagFile)); // gone since it was seen is no error: the poll meets it

    // The copy the batch runs is taken from this descriptor; a name that meanwhile points elsewhere
    // is the stable read's to notice.
    CheckFile(commandFile.Path(), static_cast<int>(commandFile.NativeHandle()), accounts);
}

void CheckExchangeTrust(const std::string& folder, const std::string& flagFile, const ReadLockedFile& commandFile,
                        const std::string& writerAccount)
{
    CheckExchangeTrust(folder, flagFile, commandFile, writerAccount, static_cast<std::uint32_t>(::geteuid()));
}

} // namespace talven
