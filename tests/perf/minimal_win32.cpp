// The Win32 floor for TALVEN's idle tick: one window whose label shows the local time, refreshed by
// a one-second timer, the least a program with TALVEN's visible duties can cost under Windows.
// Built by tools/perf.sh with mingw-w64 and run under Wine beside TALVEN.exe.

#include <windows.h>

#include <cwchar>

namespace {

HWND label = nullptr;

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER: {
        SYSTEMTIME now{};
        GetLocalTime(&now);
        wchar_t text[16];
        std::swprintf(text, 16, L"%02u:%02u:%02u", now.wHour, now.wMinute, now.wSecond);
        SetWindowTextW(label, text);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"TalvenFloor";
    RegisterClassExW(&windowClass);
    HWND window = CreateWindowExW(0, L"TalvenFloor", L"floor", WS_OVERLAPPEDWINDOW, 256, 422, 341, 132, nullptr, nullptr,
                                  instance, nullptr);
    label = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 8, 8, 120, 16, window, nullptr, instance, nullptr);
    SetTimer(window, 1, 1000, nullptr);
    ShowWindow(window, show);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
