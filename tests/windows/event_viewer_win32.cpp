// Reads the event log's texts of a batch's outcome as Event Viewer does: the source's EventMessageFile
// from the registry, that file's message table, and FormatMessage with the event's insertion strings:
//   event_viewer SOURCE OUT
// writes one line per status and language into OUT (UTF-8): "<status> <language>: <text>", the text's
// line breaks shown as " | ". Exit status 1 when the source is not registered or a text is missing.
#include "base/wide_text_win32.h"
#include "batch/system_log.h"

#include "base/windows_win32.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using talven::BatchRecord;
using talven::BatchStatus;

std::wstring MessageFileOf(const std::wstring& source)
{
    const std::wstring key = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\" + source;
    wchar_t value[MAX_PATH] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"EventMessageFile", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                     nullptr, value, &size) != ERROR_SUCCESS)
        return {};
    wchar_t expanded[MAX_PATH] = {};
    ExpandEnvironmentStringsW(value, expanded, MAX_PATH);
    return expanded;
}

// An outcome whose fields show where each insertion string lands.
BatchRecord Sample(BatchStatus status)
{
    BatchRecord record;
    record.status = status;
    record.id = "чек-7";
    record.documents = 1;
    record.documentOpen = true;
    record.line = 3;
    record.commandFileHash = "9e2f0c1d3c6b";
    record.printerError = 23;
    record.message = "Нет бумаги";
    return record;
}

std::string Shown(std::wstring text)
{
    for (std::size_t at = text.find(L"\r\n"); at != std::wstring::npos; at = text.find(L"\r\n", at))
        text.replace(at, 2, L" | ");
    return talven::Utf8FromWide(text);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
        return 2;
    const std::wstring file = MessageFileOf(argv[1]);
    const HMODULE messages =
        file.empty() ? nullptr : LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    FILE* out = _wfopen(argv[2], L"wb");
    if (!out)
        return 2;
    if (!messages) {
        std::fprintf(out, "no message file for the source: '%s'\n", talven::Utf8FromWide(file).c_str());
        std::fclose(out);
        return 1;
    }
    int status = 0;
    for (const BatchStatus outcome : {BatchStatus::Printed, BatchStatus::Failed, BatchStatus::Stopped,
                                      BatchStatus::NotRun, BatchStatus::Interrupted, BatchStatus::Unclaimed}) {
        const BatchRecord record = Sample(outcome);
        std::vector<std::wstring> texts;
        for (const talven::SystemLogField& field : talven::SystemLogFields(record))
            texts.push_back(talven::WideFromUtf8(field.value));
        std::vector<DWORD_PTR> strings;
        for (const std::wstring& text : texts)
            strings.push_back(reinterpret_cast<DWORD_PTR>(text.c_str()));
        for (const auto& [language, name] : {std::pair{0x0419, "ru"}, std::pair{0x0409, "en"}}) {
            wchar_t* text = nullptr;
            const DWORD length = FormatMessageW(
                FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY, messages,
                talven::EventIdOf(outcome), static_cast<DWORD>(language), reinterpret_cast<wchar_t*>(&text), 0,
                reinterpret_cast<va_list*>(strings.data()));
            if (length == 0)
                status = 1;
            std::fprintf(out, "%s %s: %s\n", talven::StatusName(outcome), name,
                         length == 0 ? "(none)" : Shown(std::wstring(text, length)).c_str());
            LocalFree(text);
        }
    }
    std::fclose(out);
    FreeLibrary(messages);
    return status;
}
