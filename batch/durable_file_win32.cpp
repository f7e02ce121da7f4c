#include "batch/durable_file.h"

#include "base/error.h"
#include "base/wide_text_win32.h"

#include "base/windows_win32.h"

#include <algorithm>

namespace talven {

namespace {

[[noreturn]] void Fail(const char* what, const std::string& path, DWORD error)
{
    const std::optional<std::string> reason = SystemMessageText(error);
    throw Error(std::string(what) + " \"" + path + "\". " + reason.value_or("System error " + std::to_string(error)));
}

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle()
    {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

bool WriteAll(HANDLE file, const std::string& bytes)
{
    DWORD written = 0;
    return bytes.size() <= MAXDWORD &&
           WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
}

} // namespace

// Without FILE_WRITE_DATA every write of this handle goes to the end of the file, as O_APPEND does.
void AppendLine(const std::string& path, const std::string& line)
{
    const FileHandle file(CreateFileW(WideFromUtf8(path).c_str(), FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                      nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE)
        Fail("Cannot write file", path, GetLastError());
    LARGE_INTEGER size {};
    if (!GetFileSizeEx(file.Get(), &size))
        Fail("Cannot write file", path, GetLastError());
    char last = '\n';
    if (size.QuadPart > 0) {
        OVERLAPPED at {};
        const auto offset = static_cast<ULONGLONG>(size.QuadPart - 1);
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD count = 0;
        if (!ReadFile(file.Get(), &last, 1, &count, &at) || count != 1)
            Fail("Cannot read file", path, GetLastError());
    }
    if (!WriteAll(file.Get(), last == '\n' ? line : "\n" + line) || !FlushFileBuffers(file.Get())) {
        // A full disk takes part of the line: it is taken back, so that no torn line stays behind. The
        // appending handle may not move the file's end; a second one may.
        const DWORD error = GetLastError();
        const FileHandle undo(CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (undo.Get() != INVALID_HANDLE_VALUE && SetFilePointerEx(undo.Get(), size, nullptr, FILE_BEGIN) &&
            SetEndOfFile(undo.Get()))
            FlushFileBuffers(undo.Get());
        Fail("Cannot write file", path, error);
    }
}

// The folder's inherited permissions stand for the mode: Windows has no permission bits.
void ReplaceWholeFile(const std::string& path, const std::string& content, unsigned)
{
    const std::wstring target = WideFromUtf8(path);
    const std::wstring temporary = target + L".tmp" + std::to_wstring(GetCurrentProcessId());
    {
        const FileHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.Get() == INVALID_HANDLE_VALUE)
            Fail("Cannot write file", path, GetLastError());
        if (!WriteAll(file.Get(), content) || !FlushFileBuffers(file.Get())) {
            const DWORD error = GetLastError();
            DeleteFileW(temporary.c_str());
            Fail("Cannot write file", path, error);
        }
    }
    if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileW(temporary.c_str());
        Fail("Cannot write file", path, error);
    }
}

bool IsTemporaryOf(const std::string& name, const std::string& fileName)
{
    const std::string prefix = fileName + ".tmp";
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}

std::string ReadFileTail(const std::string& path, std::uint64_t maxBytes, bool& fromStart)
{
    fromStart = true;
    const FileHandle file(CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return {};
        Fail("Cannot read file", path, error);
    }
    LARGE_INTEGER size {};
    if (GetFileType(file.Get()) != FILE_TYPE_DISK || !GetFileSizeEx(file.Get(), &size))
        Fail("Cannot read file", path, ERROR_INVALID_FUNCTION);
    const auto total = static_cast<std::uint64_t>(size.QuadPart);
    LARGE_INTEGER start {};
    start.QuadPart = static_cast<LONGLONG>(total > maxBytes ? total - maxBytes : 0);
    fromStart = start.QuadPart == 0;
    if (!SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN))
        Fail("Cannot read file", path, GetLastError());
    // No more than the end measured above: a file that grows meanwhile must not be read on and on.
    std::string content(static_cast<std::size_t>(total - static_cast<std::uint64_t>(start.QuadPart)), '\0');
    std::size_t done = 0;
    while (done < content.size()) {
        DWORD count = 0;
        const auto want = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 20));
        if (!ReadFile(file.Get(), content.data() + done, want, &count, nullptr))
            Fail("Cannot read file", path, GetLastError());
        if (count == 0)
            break;
        done += count;
    }
    content.resize(done);
    return content;
}

void ReadFileBackwards(const std::string& path, std::size_t pieceBytes,
                       const std::function<bool(const std::string& piece, std::uint64_t offset)>& take)
{
    const FileHandle file(CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return;
        Fail("Cannot read file", path, error);
    }
    LARGE_INTEGER size {};
    if (GetFileType(file.Get()) != FILE_TYPE_DISK || !GetFileSizeEx(file.Get(), &size))
        Fail("Cannot read file", path, ERROR_INVALID_FUNCTION);
    std::string piece;
    for (auto end = static_cast<std::uint64_t>(size.QuadPart); end > 0;) {
        const std::uint64_t start = end > pieceBytes ? end - pieceBytes : 0;
        piece.resize(static_cast<std::size_t>(end - start));
        std::size_t done = 0;
        while (done < piece.size()) {
            OVERLAPPED at {};
            const std::uint64_t offset = start + done;
            at.Offset = static_cast<DWORD>(offset);
            at.OffsetHigh = static_cast<DWORD>(offset >> 32);
            DWORD count = 0;
            const auto want = static_cast<DWORD>(std::min<std::size_t>(piece.size() - done, 1u << 20));
            if (!ReadFile(file.Get(), piece.data() + done, want, &count, &at)) {
                const DWORD error = GetLastError();
                if (error == ERROR_HANDLE_EOF)
                    break;
                Fail("Cannot read file", path, error);
            }
            // Cut short since it was opened: what is left of the file is read as it now stands.
            if (count == 0)
                break;
            done += count;
        }
        piece.resize(done);
        if (!take(piece, start))
            return;
        end = start;
    }
}

unsigned ReadBitsOf(const std::string&)
{
    return 0644;
}

void CreateFolders(const std::string& path)
{
    for (const std::string& folder : FoldersOnTheWay(path, "/\\"))
        if (!CreateDirectoryW(WideFromUtf8(folder).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            Fail("Cannot write file", folder, GetLastError());
}

struct AppendOnlyFile::Handle {
    HANDLE file = INVALID_HANDLE_VALUE;
};

AppendOnlyFile::AppendOnlyFile(const std::string& path) : path_(path), handle_(std::make_unique<Handle>())
{
    handle_->file = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_->file == INVALID_HANDLE_VALUE)
        Fail("Cannot write file", path, GetLastError());
    if (GetFileType(handle_->file) != FILE_TYPE_DISK) {
        CloseHandle(handle_->file);
        Fail("Cannot write file", path, ERROR_INVALID_FUNCTION);
    }
}

AppendOnlyFile::~AppendOnlyFile()
{
    CloseHandle(handle_->file);
}

void AppendOnlyFile::Append(const std::string& bytes, bool flush)
{
    const LARGE_INTEGER none {};
    if (!SetFilePointerEx(handle_->file, none, nullptr, FILE_END) || !WriteAll(handle_->file, bytes) ||
        (flush && !FlushFileBuffers(handle_->file)))
        Fail("Cannot write file", path_, GetLastError());
}

void AppendOnlyFile::Clear()
{
    const LARGE_INTEGER none {};
    if (!SetFilePointerEx(handle_->file, none, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_->file))
        Fail("Cannot write file", path_, GetLastError());
}

} // namespace talven
