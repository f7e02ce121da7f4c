#include "base/file_system.h"

#include "base/error.h"
#include "base/wide_text_win32.h"

#include "base/windows_win32.h"

#include <algorithm>

namespace talven {

namespace {

std::string FailureMessage(const char* what, const std::string& path, DWORD error)
{
    const std::optional<std::string> reason = SystemMessageText(error);
    return std::string(what) + " \"" + path + "\". " + (reason ? *reason : "System error " + std::to_string(error));
}

std::uint64_t Wide64(DWORD upper, DWORD lower) { return (static_cast<std::uint64_t>(upper) << 32) | lower; }

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& information)
{
    return FileIdentity{information.dwVolumeSerialNumber, Wide64(information.nFileIndexHigh, information.nFileIndexLow),
                        Wide64(information.nFileSizeHigh, information.nFileSizeLow),
                        static_cast<std::int64_t>(Wide64(information.ftLastWriteTime.dwHighDateTime,
                                                         information.ftLastWriteTime.dwLowDateTime))};
}

} // namespace

std::string LinkRefusedMessage(const std::string& path)
{
    return "Файл " + path + " является символической ссылкой: TALVEN не открывает файлы обмена по ссылкам";
}

std::string NotRegularFileMessage(const std::string& path)
{
    return "Файл " + path + " не является обычным файлом";
}

bool IsRegularFile(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool RemoveFile(const std::string& path)
{
    return DeleteFileW(WideFromUtf8(path).c_str()) != 0;
}

// Opened for no access at all, so that a file held by a writer can still be told apart.
std::optional<FileIdentity> IdentifyFile(const std::string& path)
{
    const HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information {};
    const BOOL known = GetFileInformationByHandle(file, &information);
    CloseHandle(file);
    if (!known)
        return std::nullopt;
    return IdentityOf(information);
}

struct ReadLockedFile::Handle {
    HANDLE file = INVALID_HANDLE_VALUE;
};

// Other readers may share the file; a writer is refused while it is open, and a writer that holds
// it keeps it from opening (a sharing violation either way). A reparse point (a symbolic link, a
// junction) is opened as itself, not followed, and refused.
ReadLockedFile::ReadLockedFile(const std::string& path) : path_(path), handle_(std::make_unique<Handle>())
{
    handle_->file = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle_->file == INVALID_HANDLE_VALUE)
        throw Error(FailureMessage("Cannot open file", path, GetLastError()));
    BY_HANDLE_FILE_INFORMATION information {};
    const bool known = GetFileInformationByHandle(handle_->file, &information) != 0;
    const bool link = known && (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const bool regular = known && GetFileType(handle_->file) == FILE_TYPE_DISK &&
                         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (link || !regular) {
        CloseHandle(handle_->file);
        throw Error(link ? LinkRefusedMessage(path) : NotRegularFileMessage(path));
    }
}

ReadLockedFile::~ReadLockedFile()
{
    CloseHandle(handle_->file);
}

std::size_t ReadLockedFile::Read(char* buffer, std::size_t size)
{
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD));
    DWORD count = 0;
    if (!ReadFile(handle_->file, buffer, wanted, &count, nullptr))
        throw Error(FailureMessage("Cannot read file", path_, GetLastError()));
    return count;
}

std::uint64_t ReadLockedFile::Size()
{
    LARGE_INTEGER size {};
    if (!GetFileSizeEx(handle_->file, &size))
        throw Error(FailureMessage("Cannot read file", path_, GetLastError()));
    return static_cast<std::uint64_t>(size.QuadPart);
}

FileIdentity ReadLockedFile::Identity() const
{
    BY_HANDLE_FILE_INFORMATION information {};
    if (!GetFileInformationByHandle(handle_->file, &information))
        throw Error(FailureMessage("Cannot read file", path_, GetLastError()));
    return IdentityOf(information);
}

std::intptr_t ReadLockedFile::NativeHandle() const { return reinterpret_cast<std::intptr_t>(handle_->file); }

// The open refuses writers: none can be under way.
void ReadLockedFile::AwaitWrites() {}

void ReadLockedFile::Rewind()
{
    if (!SetFilePointerEx(handle_->file, LARGE_INTEGER{}, nullptr, FILE_BEGIN))
        throw Error(FailureMessage("Cannot read file", path_, GetLastError()));
}

} // namespace talven
