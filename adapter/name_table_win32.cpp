#include "adapter/name_table_win32.h"

#include "adapter/com_error_win32.h"
#include "base/wide_text_win32.h"

#include <algorithm>
#include <limits>

namespace talven::adapter {
namespace {

bool SameName(const std::wstring& known, std::wstring_view name)
{
    return CompareStringOrdinal(known.data(), static_cast<int>(known.size()), name.data(), static_cast<int>(name.size()),
                                TRUE) == CSTR_EQUAL;
}

} // namespace

NameTable::NameTable(const std::vector<std::wstring>& described)
{
    for (const std::wstring& name : described)
        kept_.push_back({next_++, name, Utf8FromWide(name)});
}

DISPID NameTable::IdOf(std::wstring_view name)
{
    if (name.empty())
        throw ComError(DISP_E_UNKNOWNNAME);
    for (const Entry& entry : kept_) {
        if (SameName(entry.name, name))
            return entry.id;
    }
    for (const Entry& entry : provisional_) {
        if (SameName(entry.name, name))
            return entry.id;
    }
    if (next_ == std::numeric_limits<DISPID>::max())
        throw ComError(DISP_E_UNKNOWNNAME);
    provisional_.push_back({next_++, std::wstring(name), Utf8FromWide(name)});
    if (provisional_.size() > ProvisionalNames)
        provisional_.pop_front();
    return provisional_.back().id;
}

const NameTable::Entry* NameTable::Find(DISPID id) const
{
    for (const Entry& entry : kept_) {
        if (entry.id == id)
            return &entry;
    }
    for (const Entry& entry : provisional_) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

const std::string& NameTable::NameOf(DISPID id) const
{
    const Entry* entry = Find(id);
    if (!entry)
        throw ComError(DISP_E_MEMBERNOTFOUND);
    return entry->utf8;
}

void NameTable::Confirm(DISPID id)
{
    const auto provisional =
        std::find_if(provisional_.begin(), provisional_.end(), [id](const Entry& entry) { return entry.id == id; });
    if (provisional == provisional_.end())
        return;
    kept_.push_back(std::move(*provisional));
    provisional_.erase(provisional);
}

} // namespace talven::adapter
