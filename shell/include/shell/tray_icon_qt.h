#pragma once

#include "shell/tray_icon.h"

#include <memory>

class QSystemTrayIcon;

namespace talven {

// The tray icon over QSystemTrayIcon: the program's icon, no menu.
class QtTrayIcon : public TrayIcon {
public:
    QtTrayIcon();
    ~QtTrayIcon() override;

    bool Available() const override;
    void Show(const std::string& toolTip) override;
    void ShowMessage(const std::string& title, const std::string& text, BalloonIcon icon, int milliseconds) override;

private:
    std::unique_ptr<QSystemTrayIcon> icon_;
};

} // namespace talven
