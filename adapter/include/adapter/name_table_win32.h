#pragma once

#include "base/windows_win32.h"
#include <oleauto.h>

#include <string>
#include <string_view>
#include <vector>

namespace talven::adapter {

// The names one object has been asked for, each with its DISPID. Names are compared regardless of
// case, as Automation does, so a member keeps the spelling it was first asked for; the driver gets
// that spelling in UTF-8.
//
// A driver's described operations are named first, in their order, so that their DISPIDs are the
// ones its type information gives them.
class NameTable {
public:
    explicit NameTable(const std::vector<std::wstring>& described = {});
    // The name's DISPID, a new one for a name not seen before. Any name gets one: only a call tells
    // whether the driver has it. Throws ComError(DISP_E_UNKNOWNNAME) for an empty name.
    DISPID IdOf(std::wstring_view name);
    // The name of a DISPID this table gave; throws ComError(DISP_E_MEMBERNOTFOUND) for any other.
    const std::string& NameOf(DISPID id) const;

private:
    struct Entry {
        std::wstring name;
        std::string utf8;
    };
    std::vector<Entry> entries_; // entry i has DISPID i + 1: 0 is DISPID_VALUE, the default member
};

} // namespace talven::adapter
