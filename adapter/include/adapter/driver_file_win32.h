#pragma once

#include "adapter/com_error_win32.h"

#include <string>

namespace talven::adapter {

// The system's text for a status, the file named in it: its "%1" is the path, and a text without
// one gets the path after it. (FORMAT_MESSAGE_IGNORE_INSERTS alone would leave a literal "%1".)
std::wstring MessageNamingFile(HRESULT code, const std::wstring& path);

// A failure concerning a file: its status, with the text naming the file.
ComError FileError(HRESULT code, const std::wstring& path);

// Refuses, before anything is registered, a driver file that is not there or is no DLL of the
// adapter's own width (read from its PE header: "MZ", "PE\0\0", the machine, the DLL flag): throws
// FileError with ERROR_FILE_NOT_FOUND, ERROR_BAD_EXE_FORMAT or ERROR_EXE_MACHINE_TYPE_MISMATCH.
void RequireDriverFile(const std::wstring& path);

} // namespace talven::adapter
