#pragma once

#include <string>

namespace talven {

// The text of the standard error box: the message, with "." appended when its last character has a
// code above that of "." (so nothing follows ".", "!", ")" or a quote). Compared byte by byte: every
// byte of a multi-byte UTF-8 character lies above ".", as every Cyrillic letter of the 8-bit code page
// does.
std::string ErrorBoxText(const std::string& message);

} // namespace talven
