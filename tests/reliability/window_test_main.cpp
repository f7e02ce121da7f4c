#include "shell/talven_application.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

// The window's tests run headless, inside the program's own application object, so that errors
// leaving handlers reach the real error box.
int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const QTemporaryDir profile;
    setenv("XDG_CONFIG_HOME", (profile.path() + "/config").toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", (profile.path() + "/data").toLocal8Bit().constData(), 1);
    testing::InitGoogleTest(&argc, argv);
    talven::TalvenApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
