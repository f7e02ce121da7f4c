#include "shell/single_instance_win32.h"

#include "shell/unit1_win32.h"

#include "base/windows_win32.h"

namespace talven {

namespace {

constexpr const wchar_t* MutexName = L"Local\\TALVEN-single-instance";

} // namespace

SingleInstance::SingleInstance()
{
    // Ended with the program, however it ends: a killed TALVEN leaves nothing behind.
    mutex_ = CreateMutexW(nullptr, TRUE, MutexName);
    first_ = mutex_ && GetLastError() != ERROR_ALREADY_EXISTS;
}

bool SingleInstance::Running()
{
    // Opened and closed at once: a start that came in between would take the mutex for another
    // TALVEN's. Only one that never existed is missing; one held by someone else's rights still runs.
    const HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, MutexName);
    if (mutex) {
        CloseHandle(mutex);
        return true;
    }
    return GetLastError() != ERROR_FILE_NOT_FOUND;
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
