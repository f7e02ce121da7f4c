#pragma once

#include <QApplication>

#include <optional>
#include <string>

namespace talven {

// The application object. An error that leaves an event handler ends here and is shown in the
// standard error box; the program then goes on.
class TalvenApplication : public QApplication {
    Q_OBJECT
public:
    TalvenApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The standard error box: modal, titled "TALVEN", error icon, one OK. The event loop runs on
    // under it, so ticks keep arriving; while one box is open, further errors open none (an error
    // that repeats at every tick would otherwise stack a box a second). The latest of them is shown
    // once the box is closed, so that a failure that happened under it is not lost.
    void ShowErrorBox(const std::string& message);
    bool ErrorBoxOpen() const { return errorBoxOpen_; }

private:
    bool errorBoxOpen_ = false;
    std::optional<std::string> pendingMessage_;
};

// The box of a failed start-up, titled "Application Error".
void ShowApplicationErrorBox(const std::string& message);

} // namespace talven
