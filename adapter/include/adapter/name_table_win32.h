#pragma once

#include "base/windows_win32.h"
#include <oleauto.h>

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace talven::adapter {

// The names one object has been asked for, each with its DISPID. Names are compared regardless of
// case, as Automation does, so a member keeps the spelling it was first asked for; the driver gets
// that spelling in UTF-8.
//
// A driver's described operations are named first, in their order, so that their DISPIDs are the
// ones its type information gives them. Any other name gets a DISPID when asked for, as only a call
// tells whether the driver has it; it is kept once the driver has taken a call of it. Of the names
// no call has confirmed, only the latest ProvisionalNames are kept, so that a caller asking for names
// by the thousand does not make the object grow: the DISPID of a name let go is never given again,
// and a call of it fails with DISP_E_MEMBERNOTFOUND (asking for the name again gives a new one).
class NameTable {
public:
    static constexpr std::size_t ProvisionalNames = 64;

    explicit NameTable(const std::vector<std::wstring>& described = {});
    // The name's DISPID, a new one for a name not kept. Throws ComError(DISP_E_UNKNOWNNAME) for an
    // empty name, and once the DISPIDs are used up.
    DISPID IdOf(std::wstring_view name);
    // The name of a DISPID this table gave and keeps; throws ComError(DISP_E_MEMBERNOTFOUND) for any other.
    const std::string& NameOf(DISPID id) const;
    // The driver took a call of this DISPID's name: it is kept for the object's life.
    void Confirm(DISPID id);

private:
    struct Entry {
        DISPID id;
        std::wstring name;
        std::string utf8;
    };
    const Entry* Find(DISPID id) const;

    std::vector<Entry> kept_;        // the described operations (DISPID 1, 2, ...), then the confirmed names
    std::deque<Entry> provisional_;  // oldest first
    DISPID next_ = 1;                // 0 is DISPID_VALUE, the default member
};

} // namespace talven::adapter
