#pragma once

// <windows.h> for the program's Win32 files. Its character-set macros rename any function of the same
// name, the program's own included (talven::FormatMessage would become talven::FormatMessageA);
// the program calls the "W" functions by their full names, so the colliding macros are removed.
#include <windows.h>

#undef FormatMessage
#undef ReplaceFile
#undef SetPort
