#pragma once

#include "printer/wait_services.h"

namespace talven {

// The probe's wait on Windows: SleepEx(1, TRUE), a pass over the thread's message queue and
// GetTickCount.
class Win32WaitServices : public WaitServices {
public:
    void Sleep1ms() override;
    // Takes and dispatches every pending message. A quit request is left standing for the main
    // loop: the wait does not end because of it.
    void ProcessMessages() override;
    std::uint32_t TickCount() override;
};

} // namespace talven
