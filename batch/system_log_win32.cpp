#include "batch/system_log.h"

#include "base/wide_text_win32.h"
#include "base/windows_win32.h"

namespace talven {

void WriteSystemLog(const std::string& line, bool failure)
{
    const HANDLE source = RegisterEventSourceW(nullptr, L"TALVEN");
    if (source == nullptr)
        return;
    const std::wstring text = WideFromUtf8(line);
    const wchar_t* strings[] = {text.c_str()};
    ReportEventW(source, failure ? EVENTLOG_ERROR_TYPE : EVENTLOG_INFORMATION_TYPE, 0, 0, nullptr, 1, 0, strings,
                 nullptr);
    DeregisterEventSource(source);
}

} // namespace talven
