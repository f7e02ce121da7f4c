#include "shell/toolkit_setup_qt.h"
#include "tests/shell/shell_test_support.h"

#include <QTranslator>

namespace talven {
namespace {

TEST(ToolkitSetupTest, StandardButtonsSpeakTheUsersLanguage)
{
    QTranslator* translator = LoadToolkitTranslations(testing::App(), QLocale(QLocale::Russian, QLocale::Russia));
    ASSERT_NE(translator, nullptr) << "Qt's Russian translation is not installed";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Отмена");
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

TEST(ToolkitSetupTest, KnownHarmlessWarningsAreDroppedOthersStay)
{
    SilenceKnownToolkitWarnings();
    ::testing::internal::CaptureStderr();
    qWarning("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-user'");
    qWarning("QObject::connect: No such signal QPlatformNativeInterface::systemTrayWindowChanged(QScreen*)");
    qWarning("This plugin does not support propagateSizeHints()");
    qWarning("a warning of another kind");
    const std::string written = ::testing::internal::GetCapturedStderr();
    qInstallMessageHandler(nullptr);
    EXPECT_EQ(written, "a warning of another kind\n");
}

} // namespace
} // namespace talven
