// talven-crash-report.exe CODE PLACE: started by a TALVEN that crashed (see crash_report_win32.cpp),
// with the exception's code and the module and offset where it happened. Writes the crash into the
// history, as a failed batch would be, and tells the user that TALVEN has ended.
#include "base/user_folders.h"
#include "base/wide_text_win32.h"
#include "batch/batch_history.h"

#include "base/windows_win32.h"
#include <shellapi.h>

#include <ctime>
#include <exception>
#include <string>

int main()
{
    int count = 0;
    wchar_t** const arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count != 3)
        return 2;
    const std::wstring description =
        L"TALVEN аварийно завершилась: исключение " + std::wstring(arguments[1]) + L" в " + arguments[2];
    LocalFree(arguments);

    talven::BatchRecord record;
    record.status = talven::BatchStatus::Failed;
    record.message = talven::Utf8FromWide(description);
    record.started = record.finished = std::time(nullptr);
    std::wstring trouble;
    try {
        talven::AppendToHistory(talven::UserDataHome() + "\\talven\\history.log", record);
    } catch (const std::exception& error) {
        trouble = L"\n\nЗапись в историю не удалась: " + talven::WideFromUtf8(error.what());
    }
    const std::wstring text = description + L"." + trouble + L"\n\nФайлы команд не выполняются, пока TALVEN не запущена снова.";
    MessageBoxW(nullptr, text.c_str(), L"TALVEN", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    return 0;
}
