#include "exchange/exchange_trust.h"
#include "exchange/exchange_trust_posix.h"

#include "base/descriptor_posix.h"
#include "base/error.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace talven {
namespace {

std::vector<char> LookupBuffer(int which)
{
    const long suggested = sysconf(which);
    return std::vector<char>(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
}

std::string AccountName(uid_t account)
{
    std::vector<char> buffer = LookupBuffer(_SC_GETPW_R_SIZE_MAX);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(account, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return std::to_string(account);
}

std::string GroupName(gid_t group)
{
    std::vector<char> buffer = LookupBuffer(_SC_GETGR_R_SIZE_MAX);
    struct group entry {};
    struct group* found = nullptr;
    if (getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->gr_name)
        return found->gr_name;
    return std::to_string(group);
}

std::string ModeText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// A word a shell reads back as the same text: quoted when it holds anything but letters, digits,
// the path's own signs or text beyond ASCII.
std::string ShellWord(const std::string& text)
{
    constexpr const char* Plain = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+,:@%=";
    bool plain = !text.empty();
    for (const char character : text)
        plain = plain && (static_cast<unsigned char>(character) >= 0x80 || std::strchr(Plain, character) != nullptr);
    if (plain)
        return text;
    std::string quoted = "'";
    for (const char character : text)
        quoted += character == '\'' ? std::string("'\\''") : std::string(1, character);
    return quoted + "'";
}

// "/srv/obmen (владелец alice, группа shop, права 0775)"
std::string Described(const std::string& path, const WriteAccess& access)
{
    return path + " (владелец " + AccountName(access.status.st_uid) + ", группа " + GroupName(access.status.st_gid) +
           ", права " + ModeText(access.status.st_mode) + ")";
}

bool TrustedUser(uid_t id, const ExchangeWriters& writers)
{
    return id == 0 || id == writers.user || (!writers.account.empty() && AccountName(id) == writers.account);
}

bool TrustedGroup(gid_t id, const ExchangeWriters& writers)
{
    return !writers.group.empty() && GroupName(id) == writers.group;
}

// The first writer besides the owner that the rules do not let write: whom the message names, how
// the one who may write there is told, and the command that takes the right away. Empty when none.
struct Untrusted {
    std::string whom;   // "всем пользователям", "группе shop", "пользователю bob по списку доступа (ACL)"
    std::string who;    // "любой из них", "любой её участник", "он"
    std::string remedy; // "chmod o-w /srv/obmen"
};

std::optional<Untrusted> UntrustedWriter(const std::string& path, const WriteAccess& access,
                                         const ExchangeWriters& writers)
{
    const std::string word = ShellWord(path);
    const auto groupRemedy = [&](const std::string& removal, const std::string& group) {
        return removal + " или WriterGroup=" + ShellWord(group) + " в настройках TALVEN, если это группа программы-писателя";
    };
    if (access.status.st_mode & S_IWOTH)
        return Untrusted{"всем пользователям", "любой из них", "chmod o-w " + word};
    if (access.groupWrites && !TrustedGroup(access.status.st_gid, writers)) {
        const std::string group = GroupName(access.status.st_gid);
        return Untrusted{"группе " + group, "любой её участник", groupRemedy("chmod g-w " + word, group)};
    }
    for (const AclWriter& named : access.named) {
        if (named.isGroup && !TrustedGroup(named.id, writers)) {
            const std::string group = GroupName(named.id);
            return Untrusted{"группе " + group + " по списку доступа (ACL)", "любой её участник",
                             groupRemedy("setfacl -x g:" + ShellWord(group) + " " + word, group)};
        }
        if (!named.isGroup && !TrustedUser(named.id, writers)) {
            const std::string account = AccountName(named.id);
            return Untrusted{"пользователю " + account + " по списку доступа (ACL)", "он",
                             "setfacl -x u:" + ShellWord(account) + " " + word};
        }
    }
    return std::nullopt;
}

// The access list's binary form, as the kernel keeps it in the "system.posix_acl_access" attribute.
constexpr std::uint32_t AclVersion = 2;
constexpr std::uint16_t AclUser = 0x02;
constexpr std::uint16_t AclGroupObject = 0x04;
constexpr std::uint16_t AclGroup = 0x08;
constexpr std::uint16_t AclMask = 0x10;
constexpr std::uint16_t AclWriteRight = 0x02;

struct AclEntry {
    std::uint16_t tag;
    std::uint16_t rights;
    std::uint32_t id;
};

std::vector<AclEntry> AccessList(const std::string& path, int fd)
{
    // The descriptor may be a path handle, which the attribute calls refuse; its name in /proc is not.
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    constexpr const char* Attribute = "system.posix_acl_access";
    std::vector<char> bytes(256);
    ssize_t size = ::getxattr(name.c_str(), Attribute, bytes.data(), bytes.size());
    if (size < 0 && errno == ERANGE) {
        size = ::getxattr(name.c_str(), Attribute, nullptr, 0);
        bytes.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
        size = size > 0 ? ::getxattr(name.c_str(), Attribute, bytes.data(), bytes.size()) : size;
    }
    std::uint32_t version = 0;
    if (size < static_cast<ssize_t>(sizeof version))
        return {}; // none: the mode says it all
    std::memcpy(&version, bytes.data(), sizeof version);
    // A form this reader does not know could hide a writer: better refuse than guess.
    if (version != AclVersion)
        throw Error("Список доступа (ACL) " + path + " записан в неизвестной форме " + std::to_string(version) +
                    ": TALVEN не может проверить, кто может его изменить");
    std::vector<AclEntry> entries;
    for (std::size_t offset = sizeof version; offset + sizeof(AclEntry) <= static_cast<std::size_t>(size);
         offset += sizeof(AclEntry)) {
        AclEntry entry{};
        std::memcpy(&entry, bytes.data() + offset, sizeof entry);
        entries.push_back(entry);
    }
    return entries;
}

int OpenAt(int folder, const std::string& name) { return ::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); }

std::string ExchangeFolderText(const std::string& folder) { return "Каталог обмена " + folder; }

[[noreturn]] void FailOpening(const std::string& folder, int error)
{
    throw Error(ExchangeFolderText(folder) + " не открывается: " + std::strerror(error));
}

// A path as its names from the root: a relative one is taken from the current folder.
std::deque<std::string> NamesFromTheRoot(const std::string& folder, const std::string& path)
{
    std::string absolute = path;
    if (absolute.empty() || absolute.front() != '/') {
        const std::unique_ptr<char, decltype(&std::free)> current(::getcwd(nullptr, 0), &std::free);
        if (!current)
            FailOpening(folder, errno);
        absolute = std::string(current.get()) + "/" + absolute;
    }
    std::deque<std::string> names;
    for (std::size_t begin = 0; begin <= absolute.size();) {
        const std::size_t end = std::min(absolute.find('/', begin), absolute.size());
        if (end > begin)
            names.push_back(absolute.substr(begin, end - begin));
        begin = end + 1;
    }
    return names;
}

std::string Joined(const std::vector<std::string>& names)
{
    std::string path;
    for (const std::string& name : names)
        path += "/" + name;
    return path.empty() ? "/" : path;
}

// The exchange folder, opened by walking its path from the root. Every folder on the way is checked
// before anything is looked up in it, so a link met on the way was placed by someone trusted and is
// followed; the exchange folder itself is no link.
class CheckedFolder {
public:
    CheckedFolder(const std::string& folder, const ExchangeWriters& writers) : folder_(folder), writers_(writers)
    {
        constexpr int MaxLinks = 40; // as many as the kernel follows on one path
        std::deque<std::string> rest = NamesFromTheRoot(folder_, folder_);
        StartAtTheRoot();
        CheckAncestor();
        for (int links = 0; !rest.empty();) {
            const std::string name = rest.front();
            rest.pop_front();
            if (name == ".")
                continue;
            auto next = std::make_unique<Descriptor>(OpenAt(current_->Get(), name));
            struct stat status {};
            if (next->Get() < 0 || ::fstat(next->Get(), &status) != 0)
                FailOpening(folder_, errno);
            if (S_ISLNK(status.st_mode)) {
                if (rest.empty())
                    throw Error(ExchangeFolderText(folder_) +
                                " является символической ссылкой: укажите в TALVEN сам каталог, а не ссылку на него");
                if (++links > MaxLinks)
                    FailOpening(folder_, ELOOP);
                const std::string target = LinkTarget(next->Get());
                const std::deque<std::string> names = NamesFromTheRoot(folder_, "/" + target);
                rest.insert(rest.begin(), names.begin(), names.end());
                if (target.front() == '/')
                    StartAtTheRoot();
                continue;
            }
            if (!S_ISDIR(status.st_mode))
                FailOpening(folder_, ENOTDIR);
            if (name != "..")
                walked_.push_back(name);
            else if (!walked_.empty())
                walked_.pop_back();
            current_ = std::move(next);
            if (!rest.empty())
                CheckAncestor();
        }
        if (std::string refusal = FolderRefusal(folder_, WriteAccessOf(folder_, current_->Get()), writers_);
            !refusal.empty())
            throw Error(refusal);
    }

    int Get() const { return current_->Get(); }

private:
    void StartAtTheRoot()
    {
        walked_.clear();
        current_ = std::make_unique<Descriptor>(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (current_->Get() < 0)
            FailOpening(folder_, errno);
    }

    void CheckAncestor() const
    {
        const std::string path = Joined(walked_);
        if (std::string refusal = AncestorRefusal(path, WriteAccessOf(path, current_->Get()), writers_);
            !refusal.empty())
            throw Error(refusal);
    }

    std::string LinkTarget(int link) const
    {
        std::vector<char> target(PATH_MAX);
        const ssize_t length = ::readlinkat(link, "", target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
            FailOpening(folder_, length < 0 ? errno : length == 0 ? ENOENT : ENAMETOOLONG);
        return std::string(target.data(), static_cast<std::size_t>(length));
    }

    std::string folder_;
    const ExchangeWriters& writers_;
    std::unique_ptr<Descriptor> current_;
    std::vector<std::string> walked_; // the path of current_, for the messages
};

std::string LastName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

void CheckFile(const std::string& path, int fd, const ExchangeWriters& writers)
{
    if (std::string refusal = FileRefusal(path, WriteAccessOf(path, fd), writers); !refusal.empty())
        throw Error(refusal);
}

} // namespace

WriteAccess WriteAccessOf(const std::string& path, int fd)
{
    WriteAccess access;
    if (::fstat(fd, &access.status) != 0)
        throw Error("Файл " + path + " не открывается: " + std::strerror(errno));
    access.groupWrites = (access.status.st_mode & S_IWGRP) != 0;
    if (S_ISLNK(access.status.st_mode))
        return access;
    const std::vector<AclEntry> entries = AccessList(path, fd);
    // With an access list the mode's group bits are its mask: the owning group has its own entry, and
    // no entry but the owner's and the others' gives more than the mask.
    std::uint16_t mask = 0x07;
    for (const AclEntry& entry : entries)
        mask = entry.tag == AclMask ? entry.rights : mask;
    for (const AclEntry& entry : entries) {
        const bool writes = (entry.rights & mask & AclWriteRight) != 0;
        if (entry.tag == AclGroupObject)
            access.groupWrites = writes;
        else if ((entry.tag == AclUser || entry.tag == AclGroup) && writes)
            access.named.push_back(AclWriter{entry.tag == AclGroup, entry.id});
    }
    return access;
}

std::string AncestorRefusal(const std::string& path, const WriteAccess& access, const ExchangeWriters& writers)
{
    const uid_t owner = access.status.st_uid;
    if (owner != 0 && owner != writers.user)
        return "Каталог " + path + " на пути к каталогу обмена принадлежит пользователю " + AccountName(owner) +
               " (права " + ModeText(access.status.st_mode) +
               "): его владелец мог бы подменить каталог обмена (исправьте: chown root " + ShellWord(path) +
               " или выберите каталог обмена в другом месте)";
    // Nobody can move or remove what is not theirs in a sticky folder: /tmp holds the user's folder safely.
    if (owner == 0 && (access.status.st_mode & S_ISVTX))
        return "";
    if (const std::optional<Untrusted> writer = UntrustedWriter(path, access, writers))
        return "Каталог " + Described(path, access) + " на пути к каталогу обмена доступен для записи " + writer->whom +
               ": " + writer->who + " мог бы подменить каталог обмена (исправьте: " + writer->remedy + ")";
    return "";
}

std::string FolderRefusal(const std::string& path, const WriteAccess& access, const ExchangeWriters& writers)
{
    const uid_t owner = access.status.st_uid;
    if (owner != 0 && owner != writers.user && (writers.account.empty() || AccountName(owner) != writers.account))
        return ExchangeFolderText(path) + " принадлежит пользователю " + AccountName(owner) + " (права " +
               ModeText(access.status.st_mode) +
               "): TALVEN принимает каталог обмена только своего пользователя, root или пользователя из настройки "
               "WriterAccount (исправьте: chown " +
               ShellWord(AccountName(writers.user)) + " " + ShellWord(path) + ")";
    // The sticky bit keeps nobody from dropping a command file of their own into an empty folder.
    if (const std::optional<Untrusted> writer = UntrustedWriter(path, access, writers))
        return ExchangeFolderText(Described(path, access)) + " доступен для записи " + writer->whom + ": " + writer->who +
               " мог бы подложить или подменить файл команд (исправьте: " + writer->remedy + ")";
    return "";
}

std::string FileRefusal(const std::string& path, const WriteAccess& access, const ExchangeWriters& writers)
{
    const struct stat& status = access.status;
    if (S_ISLNK(status.st_mode))
        return LinkRefusedMessage(path);
    if (!S_ISREG(status.st_mode))
        return NotRegularFileMessage(path);
    if (status.st_uid != 0 && status.st_uid != writers.user &&
        (writers.account.empty() || AccountName(status.st_uid) != writers.account))
        return "Файл " + path + " принадлежит пользователю " + AccountName(status.st_uid) + " (права " +
               ModeText(status.st_mode) +
               "): TALVEN выполняет файлы обмена только своего пользователя или указанного в настройке WriterAccount";
    if (status.st_nlink > 1)
        return "Файл " + path + " имеет ещё одно имя (жёсткую ссылку): TALVEN не выполняет файлы обмена, "
                                "которые могли попасть в каталог из другого места";
    if (const std::optional<Untrusted> writer = UntrustedWriter(path, access, writers))
        return "Файл " + Described(path, access) + " доступен для записи " + writer->whom + ": " + writer->who +
               " мог бы изменить команды (исправьте: " + writer->remedy +
               "; программе-писателю нужна umask, которая не даёт этого права)";
    return "";
}

void CheckExchangeTrust(const std::string& folder, const std::string& flagFile, const ReadLockedFile& commandFile,
                        const std::string& writerAccount, const std::string& writerGroup)
{
    const ExchangeWriters writers{::geteuid(), writerAccount, writerGroup};
    const CheckedFolder folderFd(folder, writers);

    // A path handle needs no right to read: the flag file's owner and type are all that is asked.
    const Descriptor flag(OpenAt(folderFd.Get(), LastName(flagFile)));
    if (flag.Get() >= 0)
        CheckFile(flagFile, flag.Get(), writers);
    else if (errno != ENOENT)
        throw Error(NotRegularFileMessage(flagFile)); // gone since it was seen is no error: the poll meets it

    const int command = static_cast<int>(commandFile.NativeHandle());
    CheckFile(commandFile.Path(), command, writers);
    // The copy the batch runs is taken from the open file: it must be the one the checked folder holds.
    const Descriptor named(OpenAt(folderFd.Get(), LastName(commandFile.Path())));
    struct stat opened {};
    struct stat inFolder {};
    if (named.Get() < 0 || ::fstat(command, &opened) != 0 || ::fstat(named.Get(), &inFolder) != 0 ||
        opened.st_dev != inFolder.st_dev || opened.st_ino != inFolder.st_ino)
        throw Error("Файл " + commandFile.Path() + " сменился, пока TALVEN проверял каталог обмена " + folder +
                    ": пакет будет взят заново, когда файл перестанет меняться");
}

} // namespace talven
