/*
 * Checks which of Qt's activation reasons count as a click on the tray icon, and which Qt icon a
 * balloon kind becomes.
 */
#include "shell/tray_icon_qt.h"
#include "tests/shell/shell_test_support.h"

namespace talven {
namespace {

TEST(QtTrayIconTest, OnlyALeftClickIsAClick)
{
    QtTrayIcon tray;
    int clicks = 0;
    tray.OnClick = [&clicks] { ++clicks; };
    // Found by object name beneath the application, so both name and parent matter. Its signal is
    // then emitted by hand.
    auto* icon = testing::App().findChild<QSystemTrayIcon*>("CoolTrayIcon1");
    ASSERT_NE(icon, nullptr);
    for (const auto reason : {QSystemTrayIcon::Context, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick})
        emit icon->activated(reason);
    EXPECT_EQ(clicks, 0);
    emit icon->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(clicks, 1);
}

TEST(QtTrayIconTest, BalloonsShowTheirKindsIcon)
{
    EXPECT_EQ(BalloonKind(BalloonIcon::Error), QSystemTrayIcon::Critical);
    EXPECT_EQ(BalloonKind(BalloonIcon::Information), QSystemTrayIcon::Information);
}

} // namespace
} // namespace talven
