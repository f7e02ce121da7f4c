// Goes through TALVEN's uninstaller as a user does, on a Wine virtual desktop, and says which answer
// its question about the settings offers first:
//   uninstaller_answers OUT
// clicks the main window's first button ("Удалить", then "Закрыть") whenever it can be clicked and,
// when the box asking "Удалить и ваши настройки TALVEN?" is open, writes "default <Yes|No|button id>"
// into OUT (UTF-8) and presses that default button, as Enter does. Ends when the uninstaller's
// windows are gone after the box was answered; exit status 1 when no box came within a minute. The
// prefix must run no other program with a dialog.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr const wchar_t* Question = L"Удалить и ваши настройки TALVEN?";

std::wstring TextOf(HWND window)
{
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

BOOL CALLBACK FindQuestion(HWND child, LPARAM found)
{
    wchar_t name[32] = {};
    GetClassNameW(child, name, 32);
    if (std::wstring(name) == L"Static" && TextOf(child) == Question) {
        *reinterpret_cast<bool*>(found) = true;
        return FALSE;
    }
    return TRUE;
}

// The button Enter presses: the one drawn as the default (Wine's message box does not answer
// DM_GETDEFID with it).
BOOL CALLBACK FindDefault(HWND child, LPARAM found)
{
    wchar_t name[32] = {};
    GetClassNameW(child, name, 32);
    if (std::wstring(name) == L"Button" && (GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
        *reinterpret_cast<HWND*>(found) = child;
        return FALSE;
    }
    return TRUE;
}

struct Windows {
    HWND box = nullptr;  // the question
    HWND main = nullptr; // the uninstaller's own window
};

BOOL CALLBACK Classify(HWND window, LPARAM into)
{
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    // The prefix runs nothing else: any visible dialog is the uninstaller's or its question.
    if (!IsWindowVisible(window) || std::wstring(name) != L"#32770")
        return TRUE;
    bool question = false;
    EnumChildWindows(window, FindQuestion, reinterpret_cast<LPARAM>(&question));
    auto& windows = *reinterpret_cast<Windows*>(into);
    (question ? windows.box : windows.main) = window;
    return TRUE;
}

const char* ButtonName(int id)
{
    switch (id) {
    case IDYES:
        return "Yes";
    case IDNO:
        return "No";
    default:
        return nullptr;
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return 2;
    bool answered = false;
    // A minute at most, in tenths of a second: the windows appear when the uninstaller gets there.
    for (int tenth = 0; tenth < 600; ++tenth) {
        Windows windows;
        EnumWindows(Classify, reinterpret_cast<LPARAM>(&windows));
        if (windows.box) {
            HWND button = nullptr;
            EnumChildWindows(windows.box, FindDefault, reinterpret_cast<LPARAM>(&button));
            const int id = button ? GetDlgCtrlID(button) : 0;
            if (FILE* out = _wfopen(argv[1], L"wb")) {
                const char* name = ButtonName(id);
                std::fprintf(out, "default %s\n", name ? name : std::to_string(id).c_str());
                std::fclose(out);
            }
            if (!button)
                return 1;
            SendMessageW(button, BM_CLICK, 0, 0);
            answered = true;
        } else if (windows.main) {
            const HWND first = GetDlgItem(windows.main, IDOK);
            if (first && IsWindowEnabled(first))
                SendMessageW(first, BM_CLICK, 0, 0);
        } else if (answered) {
            return 0;
        }
        Sleep(100);
    }
    return 1;
}
