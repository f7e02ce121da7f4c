#pragma once

#include "shell/tray_icon.h"

#include "base/windows_win32.h"
#include <shellapi.h>

#include <functional>

namespace talven {

// The tray icon over Shell_NotifyIconW, with a hidden window of its own for the icon's messages: the
// program's icon, no menu. Added again whenever the taskbar is (re-)created, and while an add fails
// (Explorer still starting at log-on) tried again every second until one succeeds.
class Win32TrayIcon : public TrayIcon {
public:
    using Notify = std::function<BOOL(DWORD message, NOTIFYICONDATAW* data)>;
    static constexpr UINT RetryMilliseconds = 1000;

    // notify stands for Shell_NotifyIconW (tests give one that fails).
    explicit Win32TrayIcon(Notify notify = &Shell_NotifyIconW);
    ~Win32TrayIcon() override;
    Win32TrayIcon(const Win32TrayIcon&) = delete;
    Win32TrayIcon& operator=(const Win32TrayIcon&) = delete;

    bool Available() const override;
    void Show(const std::string& toolTip) override;
    void ShowMessage(const std::string& title, const std::string& text, BalloonIcon icon, int milliseconds) override;

    // The hidden window, whose messages a test sends as the taskbar would.
    HWND Window() const { return window_; }
    bool Added() const { return added_; }

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    NOTIFYICONDATAW Data(UINT flags) const;
    void Add();

    HWND window_ = nullptr;
    HICON icon_ = nullptr;
    UINT taskbarCreated_ = 0;
    Notify notify_;
    std::wstring toolTip_;
    bool wanted_ = false; // Show has been called: the icon belongs in the tray
    bool added_ = false;
};

} // namespace talven
