#pragma once

#include <string>

namespace talven {

// $XDG_DATA_HOME, or ~/.local/share when it is unset or empty.
std::string UserDataHome();
// $XDG_CONFIG_HOME, or ~/.config when it is unset or empty.
std::string UserConfigHome();

} // namespace talven
