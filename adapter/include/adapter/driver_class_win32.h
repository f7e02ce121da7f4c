#pragma once

#include <string>
#include <string_view>

namespace talven::adapter {

// One ProgID the adapter serves, and the driver library (talven/driver.h) its objects run.
struct DriverClass {
    std::wstring progId;
    std::wstring driverPath;
    bool machine = false; // registered for every user of the machine, not the current one
};

// The ProgID TALVEN asks for, the one DllRegisterServer registers.
inline constexpr const wchar_t* DefaultProgId = L"VELDRIX.TALVEN";

// A ProgID as COM wants one: 1 to 39 letters, digits and full stops, a letter first.
bool ValidProgId(std::wstring_view progId);

// The ProgID with its driver beside the adapter, as "<ProgID>.dll".
DriverClass DriverClassBesideAdapter(const std::wstring& progId);

// What DllInstall is asked for, by `regsvr32 /i:"<command>"`: "<ProgID>", or "<ProgID> <driver
// library>" (a ProgID has no blanks, a path may); empty is the default ProgID. Beginning with
// "machine:" (any case) it is for the machine: "machine:", "machine:<ProgID>[ <driver library>]". A relative driver path
// is taken from the current folder, where the user typed it. Throws ComError(E_INVALIDARG) for a
// ProgID COM would not take.
DriverClass DriverClassOfCommand(std::wstring_view command);

} // namespace talven::adapter
