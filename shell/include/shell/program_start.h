#pragma once

#include "shell/unit1_qt.h"

#include <memory>

namespace talven {

class TalvenApplication;

// The program's start before its event loop: builds Form1 (the tray's start-up step runs inside; an
// error there shows "Application Error" and yields nothing, the program then ends with status 1),
// runs FormCreate (an error there shows the standard error box and the start goes on) and shows the
// window unless it starts hidden. Closing the window successfully quits the application.
std::unique_ptr<TForm1> StartProgram(TalvenApplication& app, TForm1Services services);

} // namespace talven
