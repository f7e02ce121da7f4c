#pragma once

#include "shell/tray_icon.h"

#include "base/windows_win32.h"
#include <shellapi.h>

namespace talven {

// The tray icon over Shell_NotifyIconW, with a hidden window of its own for the icon's messages: the
// program's icon, no menu, added again when the taskbar is re-created.
class Win32TrayIcon : public TrayIcon {
public:
    Win32TrayIcon();
    ~Win32TrayIcon() override;
    Win32TrayIcon(const Win32TrayIcon&) = delete;
    Win32TrayIcon& operator=(const Win32TrayIcon&) = delete;

    bool Available() const override;
    void Show(const std::string& toolTip) override;
    void ShowMessage(const std::string& title, const std::string& text, BalloonIcon icon, int milliseconds) override;

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    NOTIFYICONDATAW Data(UINT flags) const;

    HWND window_ = nullptr;
    HICON icon_ = nullptr;
    UINT taskbarCreated_ = 0;
    std::wstring toolTip_;
    bool shown_ = false;
};

} // namespace talven
