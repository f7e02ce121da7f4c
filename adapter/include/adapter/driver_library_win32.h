#pragma once

#include "adapter/operation_description_win32.h"
#include "base/windows_win32.h"
#include "talven/driver.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace talven::adapter {

// Frees a text with the driver's own talven_driver_free: the driver's heap need not be the adapter's.
struct DriverTextFree {
    decltype(&talven_driver_free) free = nullptr;
    void operator()(char* text) const { free(text); }
};
using DriverText = std::unique_ptr<char, DriverTextFree>;

// What one driver call gave back, owning every text the driver allocated for it.
struct DriverAnswer {
    std::int32_t status = TALVEN_FAILED;
    std::int32_t kind = TALVEN_RESULT_EMPTY;
    std::int32_t number = 0;
    std::uint32_t code = 0;
    DriverText text;
    DriverText description;
    std::vector<DriverText> textsOut; // one per argument, in the arguments' order
};

// A driver library, loaded while this object lives (LoadedDriverAt keeps the one the adapter's objects
// use for the process's life; registration reads a description and frees it). Throws ComError, its text naming
// the file: the library's load failure, ERROR_PROC_NOT_FOUND for a missing entry point,
// ERROR_REVISION_MISMATCH when it was built for another TALVEN_DRIVER_ABI_VERSION. A library may describe its operations
// (talven_driver_operations); one without that export has an empty description.
class DriverLibrary {
public:
    explicit DriverLibrary(const std::wstring& path);
    ~DriverLibrary();
    DriverLibrary(const DriverLibrary&) = delete;
    DriverLibrary& operator=(const DriverLibrary&) = delete;

    // A new driver object; throws ComError(E_FAIL) when the driver makes none.
    talven_object* CreateObject() const;
    void ReleaseObject(talven_object* object) const;
    const DriverDescription& Description() const { return description_; }
    HMODULE Module() const { return module_; }
    // Calls `name`; the driver's texts, text_out included, pass to the answer.
    DriverAnswer Call(talven_object* object, const std::string& name, std::int32_t callKind,
                      std::vector<talven_arg>& args) const;

private:
    template <typename Function>
    void Resolve(Function& function, const char* name);

    HMODULE module_;
    decltype(&talven_driver_abi_version) abiVersion_ = nullptr;
    decltype(&talven_driver_create) create_ = nullptr;
    decltype(&talven_driver_call) call_ = nullptr;
    decltype(&talven_driver_free) free_ = nullptr;
    decltype(&talven_driver_release) release_ = nullptr;
    DriverDescription description_;
};

} // namespace talven::adapter
