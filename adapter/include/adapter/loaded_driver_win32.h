#pragma once

#include "adapter/driver_library_win32.h"

#include <mutex>
#include <string>

namespace talven::adapter {

// Which object of the process uses a driver's printer: the first that calls it, until that object is
// released. The printer is one, with one open document: a second object beginning a document would
// annul the first one's receipt, so its calls are refused while the first lives.
class PrinterClaim {
public:
    // Whether `object` has the printer, taking it when no object has.
    bool Take(const void* object);
    // The object is gone: the printer is free, if it was the object's.
    void Drop(const void* object);

private:
    std::mutex mutex_;
    const void* holder_ = nullptr;
};

// A driver library as the process keeps it, with its printer's claim.
struct LoadedDriver {
    explicit LoadedDriver(const std::wstring& path) : library(path) {}
    DriverLibrary library;
    PrinterClaim claim;
};

// The driver library at `path`, loaded at the first request and kept, pinned, until the process ends:
// a driver linked statically against libstdc++ (every mingw-w64 one) leaks a TLS index at each load
// and free, and a caller that makes and releases objects by the thousand would run out of them. Two
// paths of one file give the same driver. Throws ComError as DriverLibrary does; a library refused is
// not kept, so a corrected file is loaded at the next request.
LoadedDriver& LoadedDriverAt(const std::wstring& path);

} // namespace talven::adapter
