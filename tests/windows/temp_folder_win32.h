#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

namespace talven::testing {

// A folder of its own in the user's temporary folder, removed with everything in it at destruction.
class WindowsTempFolder {
public:
    explicit WindowsTempFolder(const std::string& prefix)
    {
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (unsigned attempt = GetTickCount() ^ GetCurrentProcessId();; ++attempt) {
            path_ = base / (prefix + "-" + std::to_string(attempt));
            if (std::filesystem::create_directory(path_))
                break;
        }
    }
    ~WindowsTempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    WindowsTempFolder(const WindowsTempFolder&) = delete;
    WindowsTempFolder& operator=(const WindowsTempFolder&) = delete;

    // The path in UTF-8 with the system's separators.
    std::string Path() const
    {
        const std::u8string text = path_.u8string();
        return std::string(text.begin(), text.end());
    }
    std::string PathOf(const std::string& name) const { return Path() + "\\" + name; }

private:
    std::filesystem::path path_;
};

} // namespace talven::testing
