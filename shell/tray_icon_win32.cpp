#include "shell/tray_icon_win32.h"

#include "base/wide_text_win32.h"

#include <shellapi.h>

#include <cwchar>

namespace talven {
namespace {

constexpr wchar_t WindowClass[] = L"TalvenTrayIcon";
constexpr UINT IconMessage = WM_APP + 1;
constexpr UINT_PTR RetryTimer = 1;

// Copies as much of the text as the field holds, always ending it.
template <std::size_t Size>
void CopyInto(wchar_t (&field)[Size], const std::wstring& text)
{
    std::wcsncpy(field, text.c_str(), Size - 1);
    field[Size - 1] = L'\0';
}

} // namespace

Win32TrayIcon::Win32TrayIcon(Notify notify) : notify_(std::move(notify))
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    if (!GetClassInfoExW(instance, WindowClass, &windowClass)) {
        windowClass.lpfnWndProc = &Win32TrayIcon::WindowProcedure;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = WindowClass;
        RegisterClassExW(&windowClass);
    }
    // A hidden top-level window, not a message-only one: only those hear "TaskbarCreated".
    window_ = CreateWindowExW(0, WindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    icon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                          GetSystemMetrics(SM_CYSMICON), 0));
    taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
}

Win32TrayIcon::~Win32TrayIcon()
{
    if (added_) {
        NOTIFYICONDATAW data = Data(0);
        notify_(NIM_DELETE, &data);
    }
    DestroyWindow(window_);
    if (icon_)
        DestroyIcon(icon_);
}

bool Win32TrayIcon::Available() const { return FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr; }

NOTIFYICONDATAW Win32TrayIcon::Data(UINT flags) const
{
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window_;
    data.uID = 1;
    data.uFlags = flags;
    data.uCallbackMessage = IconMessage;
    data.hIcon = icon_;
    CopyInto(data.szTip, toolTip_);
    return data;
}

void Win32TrayIcon::Show(const std::string& toolTip)
{
    toolTip_ = WideFromUtf8(toolTip);
    wanted_ = true;
    Add();
}

// A hidden window can come back only through the icon: a failed add is tried again until it works.
void Win32TrayIcon::Add()
{
    NOTIFYICONDATAW data = Data(NIF_ICON | NIF_TIP | NIF_MESSAGE);
    added_ = notify_(NIM_ADD, &data) != FALSE;
    if (added_)
        KillTimer(window_, RetryTimer);
    else
        SetTimer(window_, RetryTimer, RetryMilliseconds, nullptr);
}

void Win32TrayIcon::ShowMessage(const std::string& title, const std::string& text, BalloonIcon icon, int milliseconds)
{
    NOTIFYICONDATAW data = Data(NIF_INFO);
    CopyInto(data.szInfoTitle, WideFromUtf8(title));
    CopyInto(data.szInfo, WideFromUtf8(text));
    data.uTimeout = static_cast<UINT>(milliseconds);
    data.dwInfoFlags = icon == BalloonIcon::Error ? NIIF_ERROR : NIIF_INFO;
    notify_(NIM_MODIFY, &data);
}

LRESULT CALLBACK Win32TrayIcon::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* tray = reinterpret_cast<Win32TrayIcon*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (tray && message == IconMessage) {
        // A press and release of the left button; right clicks and double clicks add nothing.
        if (LOWORD(lParam) == WM_LBUTTONUP && tray->OnClick)
            tray->OnClick();
        return 0;
    }
    // A new taskbar knows no icon, whether or not the old one had it.
    if (tray && tray->wanted_ && (message == tray->taskbarCreated_ || (message == WM_TIMER && wParam == RetryTimer))) {
        tray->Add();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace talven
