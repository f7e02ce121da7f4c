#include "shell/error_box_win32.h"

#include "shell/error_box_text.h"
#include "base/wide_text_win32.h"

#include "base/windows_win32.h"

namespace talven {
namespace {

void ShowBox(const std::string& title, const std::string& text)
{
    MessageBoxW(nullptr, WideFromUtf8(text).c_str(), WideFromUtf8(title).c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND);
}

} // namespace

void Win32ErrorBox::ShowModalBox(const std::string& title, const std::string& text) { ShowBox(title, text); }

void ShowApplicationErrorBox(const std::string& message)
{
    const std::string text = ErrorBoxText(message);
    WriteErrorLine(text);
    ShowBox("Application Error", text);
}

} // namespace talven
