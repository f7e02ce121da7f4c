#pragma once

#include "shell/tray_icon.h"

#include <QSystemTrayIcon>

#include <memory>

namespace talven {

// The icon the tray shows beside a balloon's text.
QSystemTrayIcon::MessageIcon BalloonKind(BalloonIcon icon);

// The tray icon over QSystemTrayIcon ("CoolTrayIcon1", a child of the application): the program's
// icon, no menu; only a left click is a click.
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
