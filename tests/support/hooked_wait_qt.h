#pragma once

#include "printer/wait_services.h"
#include "printer/wait_services_qt.h"

#include <cstdint>
#include <functional>

namespace talven::testing {

// The probe's wait as the program runs it, with hooks for tests that act while the probe waits.
class HookedWait : public WaitServices {
public:
    // At every message pass, with the number of passes before it.
    std::function<void(int pass)> onPass;
    int passes = 0;
    // At every 1 ms sleep, with the sleep's number within its wait: 0 at the start of each wait.
    std::function<void(int cycle)> onCycle;
    int waits = 0;

    void Sleep1ms() override
    {
        ++cycle_;
        if (onCycle)
            onCycle(cycle_);
        afterPass_ = false;
        real_.Sleep1ms();
    }
    void ProcessMessages() override
    {
        if (onPass)
            onPass(passes);
        ++passes;
        afterPass_ = true;
        real_.ProcessMessages();
    }
    // Between a batch's lines: no pass of a wait.
    void ProcessMessagesBetweenLines() override { real_.ProcessMessages(); }
    // A wait reads the counter first, before any message pass; each later reading follows one.
    std::uint32_t TickCount() override
    {
        if (!afterPass_) {
            ++waits;
            cycle_ = -1;
        }
        afterPass_ = false;
        return real_.TickCount();
    }

private:
    int cycle_ = -1;
    bool afterPass_ = false;
    QtWaitServices real_;
};

} // namespace talven::testing
