#pragma once

#include <QIcon>

namespace talven {

// The program icon (a globe circled by two arrows) at 16, 32 and 48 pixels: the window's and the
// tray's icon.
QIcon ProgramIcon();

} // namespace talven
