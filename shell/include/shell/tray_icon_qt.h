#pragma once

#include "printer/main_window_link.h"

#include <QIcon>
#include <QString>

#include <functional>
#include <memory>

class QSystemTrayIcon;

namespace talven {

// CoolTrayIcon1 as the window uses it: the program's adapter below, a recording one in tests.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    // Whether the desktop offers a notification area at all.
    virtual bool Available() const = 0;
    virtual void Show(const QIcon& icon, const QString& toolTip) = 0;
    // Replaces any balloon still shown.
    virtual void ShowMessage(const QString& title, const QString& text, BalloonIcon icon, int milliseconds) = 0;

    // A left click on the icon (the first click of a double click included).
    std::function<void()> OnClick;
};

class QtTrayIcon : public TrayIcon {
public:
    QtTrayIcon();
    ~QtTrayIcon() override;

    bool Available() const override;
    void Show(const QIcon& icon, const QString& toolTip) override;
    void ShowMessage(const QString& title, const QString& text, BalloonIcon icon, int milliseconds) override;

private:
    std::unique_ptr<QSystemTrayIcon> icon_;
};

} // namespace talven
