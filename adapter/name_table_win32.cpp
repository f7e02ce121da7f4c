#include "adapter/name_table_win32.h"

#include "adapter/com_error_win32.h"
#include "base/wide_text_win32.h"

namespace talven::adapter {

NameTable::NameTable(const std::vector<std::wstring>& described)
{
    for (const std::wstring& name : described)
        IdOf(name);
}

DISPID NameTable::IdOf(std::wstring_view name)
{
    if (name.empty())
        throw ComError(DISP_E_UNKNOWNNAME);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const std::wstring& known = entries_[i].name;
        if (CompareStringOrdinal(known.data(), static_cast<int>(known.size()), name.data(),
                                 static_cast<int>(name.size()), TRUE) == CSTR_EQUAL)
            return static_cast<DISPID>(i + 1);
    }
    entries_.push_back({std::wstring(name), Utf8FromWide(name)});
    return static_cast<DISPID>(entries_.size());
}

const std::string& NameTable::NameOf(DISPID id) const
{
    if (id < 1 || static_cast<std::size_t>(id) > entries_.size())
        throw ComError(DISP_E_MEMBERNOTFOUND);
    return entries_[static_cast<std::size_t>(id) - 1].utf8;
}

} // namespace talven::adapter
