#include "adapter/loaded_driver_win32.h"

#include "adapter/com_error_win32.h"

#include <memory>
#include <utility>
#include <vector>

namespace talven::adapter {
namespace {

bool SamePath(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// The drivers the process has loaded. What it keeps lives as long as the process does, like the
// modules themselves: the one store of its kind, so a function's static.
class LoadedDrivers {
public:
    LoadedDriver& At(const std::wstring& path)
    {
        const std::lock_guard<std::mutex> one(mutex_);
        for (const auto& [known, driver] : paths_) {
            if (SamePath(known, path))
                return *driver;
        }
        auto loaded = std::make_unique<LoadedDriver>(path);
        LoadedDriver* driver = nullptr;
        for (const std::unique_ptr<LoadedDriver>& kept : drivers_) {
            if (kept->library.Module() == loaded->library.Module())
                driver = kept.get();
        }
        if (!driver) {
            HMODULE pinned = nullptr;
            if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                    reinterpret_cast<LPCWSTR>(loaded->library.Module()), &pinned))
                throw Win32Error(GetLastError());
            driver = loaded.get();
            drivers_.push_back(std::move(loaded));
        }
        paths_.emplace_back(path, driver);
        return *driver;
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<LoadedDriver>> drivers_;
    std::vector<std::pair<std::wstring, LoadedDriver*>> paths_;
};

} // namespace

bool PrinterClaim::Take(const void* object)
{
    const std::lock_guard<std::mutex> one(mutex_);
    if (!holder_)
        holder_ = object;
    return holder_ == object;
}

void PrinterClaim::Drop(const void* object)
{
    const std::lock_guard<std::mutex> one(mutex_);
    if (holder_ == object)
        holder_ = nullptr;
}

LoadedDriver& LoadedDriverAt(const std::wstring& path)
{
    static LoadedDrivers drivers;
    return drivers.At(path);
}

} // namespace talven::adapter
