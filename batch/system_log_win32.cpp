#include "batch/system_log.h"

#include "base/wide_text_win32.h"
#include "base/windows_win32.h"

#include <string>
#include <vector>

namespace talven {

void WriteSystemLog(const BatchRecord& record)
{
    const HANDLE source = RegisterEventSourceW(nullptr, L"TALVEN");
    if (source == nullptr)
        return;
    std::vector<std::wstring> texts;
    for (const SystemLogField& field : SystemLogFields(record))
        texts.push_back(WideFromUtf8(field.value));
    std::vector<const wchar_t*> strings;
    for (const std::wstring& text : texts)
        strings.push_back(text.c_str());
    ReportEventW(source, record.status == BatchStatus::Printed ? EVENTLOG_INFORMATION_TYPE : EVENTLOG_ERROR_TYPE, 0,
                 EventIdOf(record.status), nullptr, static_cast<WORD>(strings.size()), 0, strings.data(), nullptr);
    DeregisterEventSource(source);
}

} // namespace talven
