#include "printer/wait_services_win32.h"

#include "base/windows_win32.h"

namespace talven {

void Win32WaitServices::Sleep1ms() { SleepEx(1, TRUE); }

void Win32WaitServices::ProcessMessages()
{
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

std::uint32_t Win32WaitServices::TickCount() { return GetTickCount(); }

} // namespace talven
