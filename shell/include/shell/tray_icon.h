#pragma once

#include "printer/printer_display.h"

#include <functional>
#include <string>

namespace talven {

// CoolTrayIcon1 as the form uses it: the platform's adapter, a recording one in tests.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    // Whether the desktop offers a notification area at all.
    virtual bool Available() const = 0;
    // Shows the program's icon with its tooltip.
    virtual void Show(const std::string& toolTip) = 0;
    // Replaces any balloon still shown.
    virtual void ShowMessage(const std::string& title, const std::string& text, BalloonIcon icon,
                             int milliseconds) = 0;

    // A left click on the icon (the first click of a double click included).
    std::function<void()> OnClick;
};

} // namespace talven
