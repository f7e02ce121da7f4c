#include "base/user_folders.h"

#include "base/error.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace talven {
namespace {

// The home folder the password database gives the user, or empty when it has none.
std::string PasswordDatabaseHome()
{
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    return found && found->pw_dir ? found->pw_dir : "";
}

// $HOME, else the password database's entry; a login without either has no folders of its own, and
// falling back to "/" would scatter the user's files over the root.
std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    std::string fromDatabase = PasswordDatabaseHome();
    if (fromDatabase.empty())
        throw Error("Cannot find the user's home folder");
    return fromDatabase;
}

// The XDG rule: the variable counts only when it holds an absolute path.
std::string FromEnvironment(const char* variable, const char* underHome)
{
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
        return value;
    return HomeFolder() + underHome;
}

} // namespace

std::string UserDataHome() { return FromEnvironment("XDG_DATA_HOME", "/.local/share"); }
std::string UserConfigHome() { return FromEnvironment("XDG_CONFIG_HOME", "/.config"); }

} // namespace talven
