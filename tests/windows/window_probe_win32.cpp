// Reads TALVEN's windows back through Win32, as a test looks at them from outside the program:
//   window_probe main    the main window's client size, place and every control (class, text, rect)
//   window_probe labels  the main window's labels: rect, how far the ink of its text reaches, the text
//   window_probe width OUT TEXTS   how far the ink of each line of the file TEXTS (UTF-8) reaches
//   window_probe box     the text of an open standard error box titled "TALVEN"
//   window_probe close   asks the main window to close, as its close button does
//   window_probe endsession   the log-off's two messages, as Windows sends them, each waited for 5 s at most
//   window_probe version OUT FILE   a binary's description and version, and its manifest's first bytes
//   window_probe port OUT N   types N into the port box, as the user may
// Prints one line per item, UTF-8, into the file named second (a program started on a Wine virtual
// desktop has no standard output to speak of); exit status 1 when the window is not there.
#include "base/wide_text_win32.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

FILE* out = stdout;

std::string Text(HWND window)
{
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return talven::Utf8FromWide(text);
}

std::string ClassOf(HWND window)
{
    wchar_t name[128] = {};
    GetClassNameW(window, name, 128);
    return talven::Utf8FromWide(name);
}

BOOL CALLBACK PrintChild(HWND child, LPARAM parent)
{
    if (GetParent(child) != reinterpret_cast<HWND>(parent))
        return TRUE;
    RECT place{};
    GetWindowRect(child, &place);
    MapWindowPoints(nullptr, reinterpret_cast<HWND>(parent), reinterpret_cast<POINT*>(&place), 2);
    std::fprintf(out, "control %s %ld %ld %ld %ld %s\n", ClassOf(child).c_str(), place.left, place.top,
                place.right - place.left, place.bottom - place.top, Text(child).c_str());
    return TRUE;
}

// How far a text's ink reaches in the window's font (Tahoma 8 pt, 11 pixels, as TALVEN creates it):
// the text drawn in black on white from the left edge, as a label draws it, and its rightmost dark
// column found. Font handles do not cross processes, so the probe makes the same font itself.
long InkWidth(const std::string& text)
{
    const std::wstring wide = talven::WideFromUtf8(text);
    HDC screen = GetDC(nullptr);
    HDC context = CreateCompatibleDC(screen);
    const HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                   CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
    const HGDIOBJ previousFont = SelectObject(context, font);
    SIZE size{};
    GetTextExtentPoint32W(context, wide.c_str(), static_cast<int>(wide.size()), &size);
    const int width = size.cx + 32;
    const int height = size.cy + 4;
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    const HGDIOBJ previousBitmap = SelectObject(context, bitmap);
    RECT all{0, 0, width, height};
    FillRect(context, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(context, RGB(0, 0, 0));
    SetBkMode(context, TRANSPARENT);
    DrawTextW(context, wide.c_str(), static_cast<int>(wide.size()), &all, DT_LEFT | DT_NOPREFIX | DT_SINGLELINE);
    long ink = 0;
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            if (GetPixel(context, x, y) != RGB(255, 255, 255))
                ink = x + 1;
    SelectObject(context, previousBitmap);
    SelectObject(context, previousFont);
    DeleteObject(bitmap);
    DeleteObject(font);
    DeleteDC(context);
    ReleaseDC(nullptr, screen);
    return ink;
}

BOOL CALLBACK PrintLabel(HWND child, LPARAM parent)
{
    if (GetParent(child) != reinterpret_cast<HWND>(parent) || ClassOf(child) != "Static")
        return TRUE;
    RECT place{};
    GetWindowRect(child, &place);
    MapWindowPoints(nullptr, reinterpret_cast<HWND>(parent), reinterpret_cast<POINT*>(&place), 2);
    std::fprintf(out, "label %ld %ld %ld %ld %ld %s\n", place.left, place.top, place.right - place.left,
                place.bottom - place.top, InkWidth(Text(child)), Text(child).c_str());
    return TRUE;
}

// The dialog-class window titled "TALVEN": the standard error box.
HWND FindBox()
{
    HWND box = nullptr;
    while ((box = FindWindowExW(nullptr, box, L"#32770", L"TALVEN")) != nullptr) {
        if (IsWindowVisible(box))
            return box;
    }
    return nullptr;
}

BOOL CALLBACK PrintStatic(HWND child, LPARAM)
{
    if (ClassOf(child) == "Static" && !Text(child).empty())
        std::fprintf(out, "box %s\n", Text(child).c_str());
    return TRUE;
}

// The version resource as Explorer's properties show it, and whether a program's manifest is there.
int PrintVersion(const std::wstring& file)
{
    DWORD ignored = 0;
    std::string block(GetFileVersionInfoSizeW(file.c_str(), &ignored), '\0');
    if (block.empty() || !GetFileVersionInfoW(file.c_str(), 0, static_cast<DWORD>(block.size()), block.data()))
        return 1;
    for (const wchar_t* name : {L"FileDescription", L"FileVersion", L"ProductName"}) {
        wchar_t* value = nullptr;
        UINT length = 0;
        const std::wstring path = std::wstring(L"\\StringFileInfo\\041904B0\\") + name;
        if (VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length))
            std::fprintf(out, "%s %s\n", talven::Utf8FromWide(name).c_str(), talven::Utf8FromWide(value).c_str());
    }
    const HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    const HRSRC manifest = module ? FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)) : nullptr;
    if (manifest) {
        const auto* text = static_cast<const char*>(LockResource(LoadResource(module, manifest)));
        const std::string whole(text, SizeofResource(module, manifest));
        for (const char* part : {"Microsoft.Windows.Common-Controls", "asInvoker", "supportedOS", "dpiAware"})
            if (whole.find(part) != std::string::npos)
                std::fprintf(out, "manifest %s\n", part);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "main";
    if (argc > 2)
        out = std::fopen(argv[2], "wb");
    if (!out)
        return 2;
    if (what == "version" && argc > 3)
        return PrintVersion(talven::WideFromUtf8(argv[3]));
    if (what == "box") {
        const HWND box = FindBox();
        if (!box)
            return 1;
        EnumChildWindows(box, &PrintStatic, 0);
        return 0;
    }
    const HWND window = FindWindowW(L"TForm1", L"TALVEN");
    if (!window)
        return 1;
    if (what == "close")
        return PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
    if (what == "endsession") {
        // Windows waits 5 s for a program's answer to each, then offers to end it.
        DWORD_PTR allowed = 0;
        if (SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &allowed))
            std::fprintf(out, "queryendsession %d\n", allowed ? 1 : 0);
        else
            std::fprintf(out, "queryendsession unanswered\n");
        DWORD_PTR ignored = 0;
        const bool ended = SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &ignored);
        std::fprintf(out, "endsession %s\n", ended ? "answered" : "unanswered");
        return 0;
    }
    if (what == "port" && argc > 3) {
        const HWND box = FindWindowExW(window, nullptr, L"ComboBox", nullptr);
        return box && SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(talven::WideFromUtf8(argv[3]).c_str()))
                   ? 0
                   : 1;
    }
    if (what == "labels") {
        EnumChildWindows(window, &PrintLabel, reinterpret_cast<LPARAM>(window));
        return 0;
    }
    if (what == "width") {
        FILE* texts = argc > 3 ? std::fopen(argv[3], "rb") : nullptr;
        if (!texts)
            return 2;
        char line[512];
        while (std::fgets(line, sizeof line, texts)) {
            const std::string text = std::string(line).substr(0, std::strcspn(line, "\r\n"));
            std::fprintf(out, "width %ld %s\n", InkWidth(text), text.c_str());
        }
        std::fclose(texts);
        return 0;
    }
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    RECT frame{};
    GetWindowRect(window, &frame);
    std::fprintf(out, "window %ld %ld client %ld %ld visible %d\n", frame.left, frame.top, client.right, client.bottom,
                IsWindowVisible(window) ? 1 : 0);
    EnumChildWindows(window, &PrintChild, reinterpret_cast<LPARAM>(window));
    return 0;
}
