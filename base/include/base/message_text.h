#pragma once

#include <cstdint>
#include <string>

namespace talven {

// A message as the standard error box shows it: with "." appended when its last character has a
// code above that of "." (so nothing follows ".", "!", ")" or a quote). Compared byte by byte: every
// byte of a multi-byte UTF-8 character lies above ".", as every Cyrillic letter of the 8-bit code page
// does.
std::string MessageWithFullStop(const std::string& message);

// The printer's code that a driver's error text carries as "(ошибка N)", the last one where there
// are several; 0 when it carries none.
std::int32_t PrinterErrorInMessage(const std::string& message);

} // namespace talven
