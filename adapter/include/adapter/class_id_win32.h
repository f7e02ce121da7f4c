#pragma once

#include "base/windows_win32.h"

#include <string>
#include <string_view>

namespace talven::adapter {

// The class ID the adapter serves a ProgID under: a name-based UUID (version 5) of the ProgID in the
// adapter's own namespace, so the same ProgID always gets the same class and unregistration finds it
// without any record of its own.
CLSID ClassIdOfProgId(std::wstring_view progId);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", as the registry names classes.
std::wstring GuidText(const GUID& guid);

} // namespace talven::adapter
