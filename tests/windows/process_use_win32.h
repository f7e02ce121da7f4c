#pragma once

#include <windows.h>

#include <cstddef>

namespace talven::testing {

// What the process holds that a leak would grow, measured the same way on Windows and under Wine
// (whose GetProcessMemoryInfo leaves PrivateUsage at 0).
struct ProcessUse {
    DWORD nextTlsIndex = 0;       // the TLS index the process would get next: one leaked is one more
    std::size_t privateBytes = 0; // committed private memory, counted region by region
};

inline ProcessUse ProcessUseNow()
{
    ProcessUse use;
    use.nextTlsIndex = TlsAlloc();
    TlsFree(use.nextTlsIndex);
    MEMORY_BASIC_INFORMATION region{};
    for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;
         at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            use.privateBytes += region.RegionSize;
    }
    return use;
}

} // namespace talven::testing
