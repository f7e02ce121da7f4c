#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <stdlib.h>

namespace talven::testing {

// A folder of its own under $TMPDIR (or /tmp), removed with everything in it at destruction.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix)
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a folder from " + pattern);
        path_ = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Points the user's profile folders (XDG_CONFIG_HOME, XDG_DATA_HOME) and runtime folder
// (XDG_RUNTIME_DIR, mode 0700 as the system makes it) at "config", "data" and "run" under root,
// creating them, so that nothing a test runs, in this process or in a program it starts, can reach the
// real profile or leave a lock or a socket in the caller's runtime folder.
inline void UseProfileIn(const std::filesystem::path& root)
{
    std::filesystem::create_directories(root / "config");
    std::filesystem::create_directories(root / "data");
    std::filesystem::create_directories(root / "run");
    std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
}

} // namespace talven::testing
