#include "emulator/journal_writer.h"

#include "emulator/make_folders.h"

#include "base/wide_text_win32.h"

#include "base/windows_win32.h"

#include <algorithm>

namespace talven::emulator {
namespace {

HANDLE Handle(std::intptr_t file) { return reinterpret_cast<HANDLE>(file); }

} // namespace

// Without FILE_WRITE_DATA every write goes to the end of the file, as with O_APPEND. Readers may keep
// the journal open, and delete it. The folders are made only when missing.
bool JournalWriter::Open()
{
    const std::wstring wide = WideFromUtf8(path_);
    const auto open = [&] {
        return CreateFileW(wide.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE handle = open();
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND) {
        MakeFoldersOf(path_);
        handle = open();
    }
    file_ = handle == INVALID_HANDLE_VALUE ? NoFile : reinterpret_cast<std::intptr_t>(handle);
    return file_ != NoFile;
}

void JournalWriter::Close()
{
    if (file_ != NoFile)
        CloseHandle(Handle(file_));
    file_ = NoFile;
}

// Deleted by whoever watches the printer, to start a fresh journal: gone once no one holds it open.
bool JournalWriter::Deleted() const
{
    FILE_STANDARD_INFO info{};
    return !GetFileInformationByHandleEx(Handle(file_), FileStandardInfo, &info, sizeof info) || info.DeletePending;
}

bool JournalWriter::Append(const std::string& text) const
{
    for (std::size_t written = 0; written < text.size();) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - written, MAXDWORD));
        DWORD count = 0;
        if (!WriteFile(Handle(file_), text.data() + written, chunk, &count, nullptr) || count == 0)
            return false;
        written += count;
    }
    return true;
}

} // namespace talven::emulator
