#include "emulator/append_file.h"

#include "emulator/make_folders.h"

#include "base/wide_text_win32.h"

#include "base/windows_win32.h"

#include <algorithm>
#include <stdexcept>

namespace talven::emulator {
namespace {

[[noreturn]] void Fail(const std::string& path, DWORD error)
{
    throw std::runtime_error(path + ": " + SystemMessageText(error).value_or("System error " + std::to_string(error)));
}

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() { CloseHandle(handle_); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

// Without FILE_WRITE_DATA every write goes to the end of the file, as with O_APPEND. Readers may keep
// the roll or the journal open meanwhile. The folders are made only when missing.
HANDLE OpenForAppending(const std::string& path)
{
    const std::wstring wide = WideFromUtf8(path);
    const auto open = [&] {
        return CreateFileW(wide.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE file = open();
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND) {
        MakeFoldersOf(path);
        file = open();
    }
    if (file == INVALID_HANDLE_VALUE)
        Fail(path, GetLastError());
    return file;
}

} // namespace

void AppendToFile(const std::string& path, const std::string& text)
{
    const FileHandle file(OpenForAppending(path));
    std::size_t written = 0;
    while (written < text.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - written, MAXDWORD));
        DWORD count = 0;
        if (!WriteFile(file.Get(), text.data() + written, chunk, &count, nullptr) || count == 0)
            Fail(path, GetLastError());
        written += count;
    }
}

} // namespace talven::emulator
