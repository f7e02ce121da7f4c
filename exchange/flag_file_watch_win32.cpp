#include "exchange/flag_file_watch.h"

#include "base/wide_text_win32.h"
#include "exchange/poller.h"

#include "base/windows_win32.h"

#include <cstddef>

namespace talven {
namespace {

// Names made, renamed and written: the FlagFile created, moved in or written.
constexpr DWORD Changes = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE;

bool IsArrival(const FILE_NOTIFY_INFORMATION& change)
{
    if (change.Action != FILE_ACTION_ADDED && change.Action != FILE_ACTION_RENAMED_NEW_NAME &&
        change.Action != FILE_ACTION_MODIFIED)
        return false;
    // The file system ignores case, and so does the poll's existence test.
    const std::wstring flag = WideFromUtf8(FlagFileName);
    return CompareStringOrdinal(change.FileName, static_cast<int>(change.FileNameLength / sizeof(WCHAR)), flag.c_str(),
                                static_cast<int>(flag.size()), TRUE) == CSTR_EQUAL;
}

} // namespace

struct FlagFileWatch::Native {
    // Auto-reset: each completed read signals it once, whoever waits on it.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE folder = INVALID_HANDLE_VALUE;
    OVERLAPPED overlapped{};
    alignas(DWORD) unsigned char changes[16384];
    std::string folderText;
    bool missing = false; // the folder did not exist, or went away, when last tried

    bool Read()
    {
        overlapped = OVERLAPPED{};
        overlapped.hEvent = event;
        return ReadDirectoryChangesW(folder, changes, sizeof changes, FALSE, Changes, nullptr, &overlapped, nullptr);
    }

    void Forget()
    {
        if (folder == INVALID_HANDLE_VALUE)
            return;
        // The read must have ended before its buffer and OVERLAPPED can be used again.
        DWORD ignored = 0;
        if (CancelIoEx(folder, &overlapped))
            GetOverlappedResult(folder, &overlapped, &ignored, TRUE);
        CloseHandle(folder);
        folder = INVALID_HANDLE_VALUE;
    }
};

FlagFileWatch::FlagFileWatch() : native_(std::make_unique<Native>()) {}

FlagFileWatch::~FlagFileWatch()
{
    native_->Forget();
    if (native_->event)
        CloseHandle(native_->event);
}

bool FlagFileWatch::Watch(const std::string& folderText)
{
    Native& n = *native_;
    n.Forget();
    n.folderText = folderText;
    n.missing = false;
    if (!n.event || folderText.find('\0') != std::string::npos)
        return false;
    // Others may rename or delete the folder while it is watched.
    n.folder = CreateFileW(WideFromUtf8(folderText + "/").c_str(), FILE_LIST_DIRECTORY,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (n.folder == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        n.missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return false;
    }
    // A file, or a share that reports no changes: left to the tick.
    if (!n.Read()) {
        CloseHandle(n.folder);
        n.folder = INVALID_HANDLE_VALUE;
        return false;
    }
    return true;
}

void FlagFileWatch::WatchAgainIfMissing()
{
    if (native_->missing && native_->folder == INVALID_HANDLE_VALUE)
        Watch(std::string(native_->folderText));
}

bool FlagFileWatch::Watching() const { return native_->folder != INVALID_HANDLE_VALUE; }

std::intptr_t FlagFileWatch::WaitHandle() const { return reinterpret_cast<std::intptr_t>(native_->event); }

bool FlagFileWatch::TakeArrival()
{
    Native& n = *native_;
    if (n.folder == INVALID_HANDLE_VALUE)
        return false;
    DWORD length = 0;
    if (!GetOverlappedResult(n.folder, &n.overlapped, &length, FALSE)) {
        if (GetLastError() == ERROR_IO_INCOMPLETE)
            return false;
        n.Forget(); // the folder went away
        n.missing = true;
        return false;
    }
    // No changes in a completed read: more came than the buffer holds, and the FlagFile may be among them.
    bool arrived = length == 0;
    for (std::size_t offset = 0; length > 0;) {
        const auto* change = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(n.changes + offset);
        arrived = arrived || IsArrival(*change);
        if (change->NextEntryOffset == 0)
            break;
        offset += change->NextEntryOffset;
    }
    if (!n.Read()) {
        CloseHandle(n.folder);
        n.folder = INVALID_HANDLE_VALUE;
        n.missing = true;
    }
    return arrived;
}

} // namespace talven
