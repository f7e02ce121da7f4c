#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace talven::emulator::testing {

// Points the user's configuration and data folders (base/user_folders.h) at the given ones for as long
// as it lives, then back to what they were.
class UserFoldersRedirect {
public:
    UserFoldersRedirect(const std::filesystem::path& config, const std::filesystem::path& data);
    ~UserFoldersRedirect();
    UserFoldersRedirect(const UserFoldersRedirect&) = delete;
    UserFoldersRedirect& operator=(const UserFoldersRedirect&) = delete;

private:
    std::optional<std::string> previousConfig_;
    std::optional<std::string> previousData_;
};

} // namespace talven::emulator::testing
