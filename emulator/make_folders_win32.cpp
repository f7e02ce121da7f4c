#include "emulator/make_folders.h"

#include "base/wide_text_win32.h"

#include "base/windows_win32.h"

#include <filesystem>
#include <stdexcept>

namespace talven::emulator {
namespace {

[[noreturn]] void Fail(const std::wstring& folder, DWORD error)
{
    throw std::runtime_error(Utf8FromWide(folder) + ": " +
                             SystemMessageText(error).value_or("System error " + std::to_string(error)));
}

bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace

void MakeFolders(const std::string& folder) { MakeFoldersOf(folder + "/"); }

// Windows takes both separators. The drive the path starts with is not a folder to make, nor is the
// share of a network path, which refuses creation although it exists. The folders inherit the
// permissions of the one above: the user's application data is the user's own.
void MakeFoldersOf(const std::string& path)
{
    const std::wstring wide = WideFromUtf8(path);
    const std::size_t root = std::filesystem::path(wide).root_path().native().size();
    for (std::size_t separator = wide.find_first_of(L"/\\", root); separator != std::wstring::npos;
         separator = wide.find_first_of(L"/\\", separator + 1)) {
        const std::wstring part = wide.substr(0, separator);
        if (separator == root || CreateDirectoryW(part.c_str(), nullptr))
            continue;
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && !IsFolder(part))
            Fail(part, error);
    }
}

} // namespace talven::emulator
