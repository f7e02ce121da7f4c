#include "shell/talven_application.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The widget tests run headless, inside the program's own application object so that errors
// leaving handlers reach the real error box.
int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Nothing reaches the user's own profile, also from a test that sets no profile of its own.
    const talven::testing::TempFolder profile("talven-tests");
    talven::testing::UseProfileIn(profile.Path());
    testing::InitGoogleTest(&argc, argv);
    talven::TalvenApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
