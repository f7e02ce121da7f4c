#pragma once

#include "adapter/driver_class_win32.h"
#include "adapter/module_lifetime_win32.h"

#include "base/windows_win32.h"
#include <unknwn.h>

#include <atomic>

namespace talven::adapter {

// Makes the automation objects of one registered ProgID, each over a driver object of its own. The
// driver library is loaded for each object and held by it, so it stays loaded exactly while one lives.
class DriverClassFactory final : public IClassFactory {
public:
    explicit DriverClassFactory(DriverClass driverClass);
    DriverClassFactory(const DriverClassFactory&) = delete;
    DriverClassFactory& operator=(const DriverClassFactory&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    ~DriverClassFactory() = default;

    ModuleReference module_;
    std::atomic<ULONG> references_{1};
    DriverClass driverClass_;
};

} // namespace talven::adapter
