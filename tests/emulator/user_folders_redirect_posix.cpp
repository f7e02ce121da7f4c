/*
 * Swaps the two XDG variables of the test process for the given folders and puts their earlier
 * state back on destruction. The environment is shared by the whole process, so nested redirects
 * have to end in reverse order of creation.
 */
#include "tests/emulator/user_folders_redirect.h"

#include <cstdlib>

namespace talven::emulator::testing {
namespace {

std::optional<std::string> Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void Restore(const char* name, const std::optional<std::string>& value)
{
    // An unset variable is removed again, not set to empty.
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

} // namespace

// The XDG variables, which the driver reads at every object it creates.
UserFoldersRedirect::UserFoldersRedirect(const std::filesystem::path& config, const std::filesystem::path& data)
    : previousConfig_(Variable("XDG_CONFIG_HOME")), previousData_(Variable("XDG_DATA_HOME"))
{
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
}

UserFoldersRedirect::~UserFoldersRedirect()
{
    Restore("XDG_CONFIG_HOME", previousConfig_);
    Restore("XDG_DATA_HOME", previousData_);
}

} // namespace talven::emulator::testing
