#pragma once

#include <cstdint>

namespace talven {

// Sleep, message pump and tick counter of the probe's wait, injected so that tests can count.
class WaitServices {
public:
    virtual ~WaitServices() = default;
    virtual void Sleep1ms() = 0;
    virtual void ProcessMessages() = 0;
    virtual std::uint32_t TickCount() = 0; // milliseconds, 32-bit, wrapping
};

} // namespace talven
