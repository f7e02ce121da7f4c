#pragma once

#include <string>

namespace talven {

// The text of the standard error box: the message with the full-stop rule of MessageWithFullStop,
// the same text the batch's result file carries.
std::string ErrorBoxText(const std::string& message);

} // namespace talven
