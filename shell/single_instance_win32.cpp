#include "shell/single_instance_win32.h"

#include "shell/unit1_win32.h"

#include "base/windows_win32.h"

namespace talven {

SingleInstance::SingleInstance()
{
    // Ended with the program, however it ends: a killed TALVEN leaves nothing behind.
    mutex_ = CreateMutexW(nullptr, TRUE, L"Local\\TALVEN-single-instance");
    first_ = mutex_ && GetLastError() != ERROR_ALREADY_EXISTS;
}

SingleInstance::~SingleInstance()
{
    if (mutex_)
        CloseHandle(mutex_);
}

bool SingleInstance::AskFirstToShow()
{
    const HWND window = FindWindowW(TForm1::WindowClassName, L"TALVEN");
    if (!window)
        return false;
    // The first copy may take the foreground only when the program the user started allows it.
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    AllowSetForegroundWindow(process);
    return PostMessageW(window, TForm1::ShowRequest, 0, 0) != FALSE;
}

} // namespace talven
