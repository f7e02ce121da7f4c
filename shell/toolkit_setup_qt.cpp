#include "shell/toolkit_setup_qt.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>

namespace talven {
namespace {

constexpr const char* KnownWarnings[] = {
    "QStandardPaths: XDG_RUNTIME_DIR not set",
    "QObject::connect: No such signal QPlatformNativeInterface::systemTrayWindowChanged",
    "This plugin does not support propagateSizeHints()",
};

void WriteMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg) {
        for (const char* known : KnownWarnings) {
            if (message.startsWith(QLatin1String(known)))
                return;
        }
    }
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
    std::fflush(stderr);
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

QTranslator* LoadToolkitTranslations(QCoreApplication& app, const QLocale& locale)
{
    auto* translator = new QTranslator(&app);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

void SilenceKnownToolkitWarnings() { qInstallMessageHandler(&WriteMessage); }

} // namespace talven
