#include "shell/command_line_win32.h"

#include "base/wide_text_win32.h"
#include "base/windows_win32.h"
#include "batch/batch_history.h"
#include "batch/batch_journal.h"
#include "shell/command_line.h"
#include "shell/single_instance_win32.h"

#include <shellapi.h>

#include <string>
#include <vector>

namespace talven {

namespace {

// The arguments after the program's name, in UTF-8.
std::vector<std::string> Arguments()
{
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; words != nullptr && i < count; ++i)
        arguments.push_back(Utf8FromWide(words[i]));
    LocalFree(words);
    return arguments;
}

// A console takes UTF-16; a redirected handle (a file, a pipe) takes the UTF-8 bytes as they are.
void Write(DWORD which, const std::string& text)
{
    const HANDLE handle = GetStdHandle(which);
    if (text.empty() || handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return;
    DWORD done = 0;
    const std::wstring wide = WideFromUtf8(text);
    if (GetFileType(handle) == FILE_TYPE_CHAR &&
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &done, nullptr))
        return;
    WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
}

} // namespace

std::optional<int> AnswerCommandLineOnConsole()
{
    OutcomeSources sources;
    sources.historyPath = UserHistoryPath();
    sources.journalPath = UserJournalPath();
    sources.talvenRuns = [] { return SingleInstance::Running(); };
    const std::optional<CommandLineAnswer> answer = AnswerCommandLine(Arguments(), sources);
    if (!answer)
        return std::nullopt;
    // Started from a console: write there. Redirected handles are inherited and stay as they are.
    if (GetStdHandle(STD_OUTPUT_HANDLE) == nullptr)
        AttachConsole(ATTACH_PARENT_PROCESS);
    Write(STD_OUTPUT_HANDLE, answer->output);
    Write(STD_ERROR_HANDLE, answer->errors);
    return answer->exitStatus;
}

} // namespace talven
