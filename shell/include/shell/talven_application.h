#pragma once

#include "shell/error_box.h"

#include <QApplication>

#include <string>

namespace talven {

// The application object and its standard error box (a QMessageBox). The form's handlers show their
// own errors; notify is the last resort for one that escaped a handler anyway: it is shown the same
// way (or, in a build with TALVEN_STRICT_HANDLERS, ends the program, so that tests find the handler).
class TalvenApplication : public QApplication, public StandardErrorBox {
    Q_OBJECT
public:
    TalvenApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

#ifdef TALVEN_STRICT_HANDLERS
    static constexpr bool AbortsOnEscapedError = true;
#else
    static constexpr bool AbortsOnEscapedError = false;
#endif

protected:
    void ShowModalBox(const std::string& title, const std::string& text) override;

private:
    void EscapedError(const std::string& message);
};

// The box of a failed start-up, titled "Application Error".
void ShowApplicationErrorBox(const std::string& message);

} // namespace talven
