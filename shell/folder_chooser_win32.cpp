#include "shell/folder_chooser_win32.h"

#include "base/wide_text_win32.h"

#include "base/windows_win32.h"

#include <shlobj.h>

namespace talven {
namespace {

struct Start {
    std::wstring folder;
};

void CentreOnScreen(HWND dialog)
{
    RECT place{};
    GetWindowRect(dialog, &place);
    const int width = place.right - place.left;
    const int height = place.bottom - place.top;
    SetWindowPos(dialog, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM, LPARAM data)
{
    if (message != BFFM_INITIALIZED)
        return 0;
    CentreOnScreen(dialog);
    const auto* start = reinterpret_cast<const Start*>(data);
    const DWORD attributes = GetFileAttributesW(start->folder.c_str());
    if (!start->folder.empty() && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(start->folder.c_str()));
    return 0;
}

} // namespace

std::optional<std::string> Win32FolderChooser::Choose(const std::string& label, const std::string& startFolder)
{
    const Start start{WideFromUtf8(startFolder)};
    const std::wstring title = WideFromUtf8(label);
    BROWSEINFOW info{};
    info.hwndOwner = GetActiveWindow();
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON;
    info.lpfn = &BrowseCallback;
    info.lParam = reinterpret_cast<LPARAM>(&start);
    const UINT errorMode = SetErrorMode(SEM_FAILCRITICALERRORS);
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    SetErrorMode(errorMode);
    if (!chosen)
        return std::nullopt;
    wchar_t path[MAX_PATH] = {};
    const bool isPath = SHGetPathFromIDListW(chosen, path) != FALSE;
    CoTaskMemFree(chosen);
    if (!isPath)
        return std::nullopt;
    return Utf8FromWide(path);
}

} // namespace talven
