#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace talven {

// The standard error box: titled "TALVEN", error icon, one OK, the "." rule; one box at a time.
// Every error that leaves a handler of the form ends here.
class ErrorBox {
public:
    virtual ~ErrorBox() = default;
    virtual void ShowErrorBox(const std::string& message) = 0;
};

// The box's rules for every toolkit: each error also goes to the standard error stream, one line
// each, for whoever runs the program unattended. The event loop runs on under the box, so ticks keep
// arriving; while one box is open, further errors open none (an error that repeats at every tick
// would otherwise stack a box a second). They wait, in order, and each is shown once the box before
// it is closed, so that no failure that happened under a box is lost; a text already waiting is not
// queued again. Past MaxWaitingBoxes, the rest are counted and told in one last box.
class StandardErrorBox : public ErrorBox {
public:
    static constexpr std::size_t MaxWaitingBoxes = 100;

    void ShowErrorBox(const std::string& message) override;
    bool ErrorBoxOpen() const { return open_; }

protected:
    // Shows one modal box with the given title and final text; returns when it is closed.
    virtual void ShowModalBox(const std::string& title, const std::string& text) = 0;

private:
    bool open_ = false;
    std::deque<std::string> waiting_;
    std::size_t untold_ = 0; // errors past the waiting ones
};

// The line written to the standard error stream for a shown error.
void WriteErrorLine(const std::string& text);

} // namespace talven
