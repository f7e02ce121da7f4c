#include "base/user_folders.h"

#include <cstdlib>

namespace talven {
namespace {

std::string FromEnvironment(const char* variable, const char* underHome)
{
    const char* value = std::getenv(variable);
    if (value && *value)
        return value;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + underHome;
}

} // namespace

std::string UserDataHome() { return FromEnvironment("XDG_DATA_HOME", "/.local/share"); }
std::string UserConfigHome() { return FromEnvironment("XDG_CONFIG_HOME", "/.config"); }

} // namespace talven
