#pragma once

#include "printer/wait_services.h"

namespace talven {

// The probe's wait on Linux: a 1 ms sleep, Qt's message pass and the monotonic clock.
class QtWaitServices : public WaitServices {
public:
    void Sleep1ms() override;
    void ProcessMessages() override;
    std::uint32_t TickCount() override;
};

} // namespace talven
