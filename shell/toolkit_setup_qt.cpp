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

std::optional<std::string> MissingDisplay()
{
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    const char* asked = std::getenv("QT_QPA_PLATFORM");
    const std::string platform = asked ? asked : "";
    std::string unset;
    if (platform.empty() && !set("DISPLAY") && !set("WAYLAND_DISPLAY"))
        unset = "DISPLAY and WAYLAND_DISPLAY are";
    else if (platform.rfind("xcb", 0) == 0 && !set("DISPLAY"))
        unset = "DISPLAY is";
    else if (platform.rfind("wayland", 0) == 0 && !set("WAYLAND_DISPLAY"))
        unset = "WAYLAND_DISPLAY is";
    if (unset.empty())
        return std::nullopt;
    return "TALVEN: no display to show its window on (" + unset +
           " not set): start it in the user's desktop session, or with QT_QPA_PLATFORM=offscreen to run without a window";
}

} // namespace talven
