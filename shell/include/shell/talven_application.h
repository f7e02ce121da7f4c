#pragma once

#include "shell/error_box.h"

#include <QApplication>

#include <optional>
#include <string>

namespace talven {

// The application object and its standard error box. The form's handlers show their own errors;
// notify is the last resort for one that escaped a handler anyway: it is shown the same way (or, in
// a build with TALVEN_STRICT_HANDLERS, ends the program, so that tests find the handler).
class TalvenApplication : public QApplication, public ErrorBox {
    Q_OBJECT
public:
    TalvenApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The standard error box: modal, titled "TALVEN", error icon, one OK. The event loop runs on
    // under it, so ticks keep arriving; while one box is open, further errors open none (an error
    // that repeats at every tick would otherwise stack a box a second). The latest of them is shown
    // once the box is closed, so that a failure that happened under it is not lost.
    void ShowErrorBox(const std::string& message) override;
    bool ErrorBoxOpen() const { return errorBoxOpen_; }

#ifdef TALVEN_STRICT_HANDLERS
    static constexpr bool AbortsOnEscapedError = true;
#else
    static constexpr bool AbortsOnEscapedError = false;
#endif

private:
    void EscapedError(const std::string& message);

    bool errorBoxOpen_ = false;
    std::optional<std::string> pendingMessage_;
};

// The box of a failed start-up, titled "Application Error".
void ShowApplicationErrorBox(const std::string& message);

} // namespace talven
