#pragma once

#include "shell/error_box.h"

namespace talven {

// The standard error box as MessageBoxW: modal over the program's windows, which the message loop
// it runs keeps serving, so ticks go on under it.
class Win32ErrorBox : public StandardErrorBox {
protected:
    void ShowModalBox(const std::string& title, const std::string& text) override;
};

// The box of a failed start-up, titled "Application Error".
void ShowApplicationErrorBox(const std::string& message);

} // namespace talven
