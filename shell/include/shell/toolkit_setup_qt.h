#pragma once

#include <QLocale>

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

} // namespace talven
