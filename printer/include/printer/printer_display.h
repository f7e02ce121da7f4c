#pragma once

#include <string>

namespace talven {

enum class BalloonIcon { Information = 1, Error = 3 };

struct Balloon {
    std::string title;
    std::string text;
    BalloonIcon icon = BalloonIcon::Information;
    int seconds = 10;
    bool operator==(const Balloon&) const = default;
};

enum class IdentityLabel { FactoryNumber, Model }; // Label5, Label6

// What the printer session uses of the main window: the port box, the tray balloons and the two
// identity labels. The shell implements it; tests record it.
class PrinterDisplay {
public:
    virtual ~PrinterDisplay() = default;
    virtual std::string PortName() = 0;                                        // cbPort's text
    virtual void ShowBalloon(const Balloon& balloon) = 0;                      // CoolTrayIcon1
    virtual void ShowIdentity(IdentityLabel label, const std::string& caption) = 0; // caption, window-text colour
};

} // namespace talven
