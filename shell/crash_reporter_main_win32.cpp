// talven-crash-report.exe CODE PLACE PROCESS: started by a TALVEN that crashed (see
// crash_report_win32.cpp), with the exception's code, the module and offset where it happened, and
// the crashed process's id. A batch the crash cut short gets its one answer here, carrying the crash
// as its message, as the next start would give it; without one, the crash is written into the
// history as a failed batch would be. Then the user is told that TALVEN has ended.
#include "base/wide_text_win32.h"
#include "batch/batch_history.h"
#include "batch/batch_recovery.h"
#include "shell/program_settings.h"
#include "shell/settings_medium_win32.h"
#include "shell/single_instance_win32.h"

#include "base/windows_win32.h"
#include <shellapi.h>

#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>

namespace {

// How long the crashed TALVEN may take to end; it ends itself right after starting this program.
constexpr DWORD CrashedProcessEndMs = 10'000;

void AwaitEnd(DWORD processId)
{
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    if (!process)
        return;
    WaitForSingleObject(process, CrashedProcessEndMs);
    CloseHandle(process);
}

// Answers the batch the crash cut short, or writes the crash into the history; gives what the user
// is told of it besides the crash.
std::string TellCrash(const std::string& description)
{
    talven::AnswerOptions options;
    options.historyPath = talven::UserHistoryPath();
    options.journalPath = talven::UserJournalPath();
    options.writeSystemLog = true;
    talven::Win32SettingsMedium settings;
    options.writeResultFile = talven::ReadSettingBool(settings, talven::SettingsKey, talven::ResultFileSetting, false);
    talven::RecoveryContext context;
    context.cause = description;
    const talven::RecoveredBatch recovered = talven::RecoverBatch(options, context);
    if (recovered.answered)
        return recovered.message;
    talven::BatchRecord record;
    record.status = talven::BatchStatus::Failed;
    record.message = description;
    record.started = record.finished = std::time(nullptr);
    talven::AppendToHistory(options.historyPath, record);
    return {};
}

} // namespace

int main()
{
    int count = 0;
    wchar_t** const arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count != 4)
        return 2;
    const std::wstring description =
        L"TALVEN аварийно завершилась: исключение " + std::wstring(arguments[1]) + L" в " + arguments[2];
    const auto processId = static_cast<DWORD>(std::wcstoul(arguments[3], nullptr, 10));
    LocalFree(arguments);

    // The crashed TALVEN writes nothing more once it has ended; while this program holds the user's
    // one TALVEN, no TALVEN starts and answers the same batch. One that already runs has answered it.
    AwaitEnd(processId);
    std::wstring told;
    std::wstring trouble;
    {
        const talven::SingleInstance instance;
        if (instance.First()) {
            try {
                told = talven::WideFromUtf8(TellCrash(talven::Utf8FromWide(description)));
            } catch (const std::exception& error) {
                trouble = L"\n\nЗапись в историю не удалась: " + talven::WideFromUtf8(error.what());
            }
        }
    }
    const std::wstring text = (told.empty() ? description + L"." : told) + trouble +
                              L"\n\nФайлы команд не выполняются, пока TALVEN не запущена снова.";
    MessageBoxW(nullptr, text.c_str(), L"TALVEN", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    return 0;
}
