#pragma once

#include <string>

namespace talven {

// The standard error box: titled "TALVEN", error icon, one OK, the "." rule; one box at a time.
// Every error that leaves a handler of the form ends here.
class ErrorBox {
public:
    virtual ~ErrorBox() = default;
    virtual void ShowErrorBox(const std::string& message) = 0;
};

} // namespace talven
