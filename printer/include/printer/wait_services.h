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
    // A message pass outside any wait: between the lines of a batch. Apart from ProcessMessages so
    // that what counts a wait's passes does not take it for one of them.
    virtual void ProcessMessagesBetweenLines() { ProcessMessages(); }
};

} // namespace talven
