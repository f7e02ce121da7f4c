#include "exchange/exchange_trust.h"

#include "base/error.h"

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

void CheckOwner(const std::string& path, const std::string& writerAccount)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return; // gone since it was seen: the batch meets that as it reads
    if (status.st_uid == ::geteuid() || status.st_uid == 0)
        return;
    const std::string owner = AccountName(status.st_uid);
    if (!writerAccount.empty() && owner == writerAccount)
        return;
    throw Error("Файл " + path + " принадлежит пользователю " + owner +
                ": TALVEN выполняет файлы обмена только своего пользователя или указанного в настройке WriterAccount");
}

} // namespace

void CheckExchangeTrust(const std::string& folder, const std::string& flagFile, const std::string& commandFile,
                        const std::string& writerAccount)
{
    struct stat status {};
    if (::stat(folder.c_str(), &status) == 0 && (status.st_mode & S_IWOTH) && !(status.st_mode & S_ISVTX))
        throw Error("Каталог обмена " + folder +
                    " доступен для записи всем пользователям: любой из них мог бы подменить файл команд");
    CheckOwner(flagFile, writerAccount);
    CheckOwner(commandFile, writerAccount);
}

} // namespace talven
