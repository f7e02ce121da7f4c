#pragma once

#include <QLocale>

#include <optional>
#include <string>

class QCoreApplication;
class QTranslator;

namespace talven {

// Qt's own texts (the standard dialogs and buttons) in the given language; nothing when Qt has no
// translation for it. The translator belongs to the application.
QTranslator* LoadToolkitTranslations(QCoreApplication& app, const QLocale& locale);

// Qt's warnings that a clean start prints and that say nothing about TALVEN (no runtime folder in the
// environment, a tray or a window manager that lacks an optional feature) are dropped; every other
// message is written as Qt writes it.
void SilenceKnownToolkitWarnings();

// Why the window cannot be shown, when the environment names no display for the platform Qt would
// take (X11 or Wayland by default, or the one QT_QPA_PLATFORM names); nothing when it can, or when a
// platform without a display (offscreen) is asked for. Qt itself would end the program with an abort.
std::optional<std::string> MissingDisplay();

} // namespace talven
