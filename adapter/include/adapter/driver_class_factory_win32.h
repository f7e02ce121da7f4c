#pragma once

#include "adapter/driver_class_win32.h"

#include "base/windows_win32.h"
#include <unknwn.h>

namespace talven::adapter {

// Makes the automation objects of one registered ProgID, each over a driver object of its own, all of
// them over the one driver library the process keeps loaded (LoadedDriverAt).
//
// There is one factory per registration the process has asked for, kept until the process ends
// (DriverClassFactoryOf), so a reference its caller never gives back costs nothing per object (Wine's
// script engines keep the factory of every CreateObject), and its reference count has nothing to
// free. The adapter is never unloaded once it has served (KeepModuleLoaded), so LockServer has
// nothing to hold either.
class DriverClassFactory final : public IClassFactory {
public:
    explicit DriverClassFactory(DriverClass driverClass);
    DriverClassFactory(const DriverClassFactory&) = delete;
    DriverClassFactory& operator=(const DriverClassFactory&) = delete;

    const DriverClass& Class() const { return driverClass_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    DriverClass driverClass_;
};

// The factory of the ProgID with this driver, made at its first request; a registration that names
// another driver since gets a factory of its own.
DriverClassFactory& DriverClassFactoryOf(const DriverClass& driverClass);

} // namespace talven::adapter
