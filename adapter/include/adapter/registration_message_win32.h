#pragma once

#include <string>

namespace talven::adapter {

// regsvr32 tells its user only that the adapter's entry point failed, and its status; the file the
// adapter refused (a driver that is no DLL of its width) is in the error info, which regsvr32 does
// not read. So where regsvr32 is the caller and was not told to be silent (/s), the adapter says it
// itself, the way regsvr32 reports on this system: on its standard output where it has one (Wine's
// regsvr32 writes there), else in a message box (Windows' regsvr32 is a window program). Any other
// caller, an installer among them, reads the error info.
void TellRegsvr32User(const std::wstring& text);

} // namespace talven::adapter
