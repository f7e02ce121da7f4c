/*
 * Runs the tray icon's window against a scripted notify call and counts how often it asks for the
 * icon to be added. Each test builds the shell first and the tray second, because the tray's
 * callback points into the shell and locals are destroyed in reverse order.
 */
#include "shell/tray_icon_win32.h"

#include <gtest/gtest.h>

namespace talven {
namespace {

// Shell_NotifyIconW as a shell that is still starting: its first adds fail.
class StartingShell {
public:
    explicit StartingShell(int failingAdds) : failingAdds_(failingAdds) {}

    Win32TrayIcon::Notify Notify()
    {
        // Only NIM_ADD is counted and can fail; other messages succeed at once. With failingAdds
        // 3, adds 1 to 3 return FALSE and add 4 returns TRUE.
        return [this](DWORD message, NOTIFYICONDATAW*) {
            if (message != NIM_ADD)
                return TRUE;
            ++adds;
            if (failingAdds_ == 0)
                return TRUE;
            --failingAdds_;
            return FALSE;
        };
    }

    int adds = 0;

private:
    int failingAdds_;
};

void TaskbarCreated(const Win32TrayIcon& tray)
{
    SendMessageW(tray.Window(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
}

TEST(TrayIconOnWindows, FirstAddThatFailedIsMadeWhenTheTaskbarComes)
{
    StartingShell shell(1);
    Win32TrayIcon tray(shell.Notify());
    ASSERT_NE(tray.Window(), nullptr);
    tray.Show("TALVEN");
    EXPECT_FALSE(tray.Added());
    // No message loop runs here, so no timer can make the second add: it comes from this message.
    TaskbarCreated(tray);
    EXPECT_TRUE(tray.Added());
    EXPECT_EQ(shell.adds, 2);
}

TEST(TrayIconOnWindows, FailingAddsAreTriedAgainEverySecondUntilOneSucceeds)
{
    StartingShell shell(3);
    Win32TrayIcon tray(shell.Notify());
    ASSERT_NE(tray.Window(), nullptr);
    tray.Show("TALVEN");
    MSG message;
    // Retries need messages dispatched on this thread. The test > 0 also ends the loop on WM_QUIT
    // (0) and on an error (-1).
    while (!tray.Added() && GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    EXPECT_TRUE(tray.Added());
    EXPECT_EQ(shell.adds, 4);
}

TEST(TrayIconOnWindows, NewTaskbarGetsTheIconAgain)
{
    StartingShell shell(0);
    Win32TrayIcon tray(shell.Notify());
    ASSERT_NE(tray.Window(), nullptr);
    tray.Show("TALVEN");
    TaskbarCreated(tray);
    EXPECT_TRUE(tray.Added());
    EXPECT_EQ(shell.adds, 2);
}

TEST(TrayIconOnWindows, NoIconBeforeTheProgramShowsOne)
{
    StartingShell shell(0);
    Win32TrayIcon tray(shell.Notify());
    ASSERT_NE(tray.Window(), nullptr);
    TaskbarCreated(tray);
    EXPECT_EQ(shell.adds, 0);
}

} // namespace
} // namespace talven
