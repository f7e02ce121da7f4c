#include "adapter/driver_class_factory_win32.h"

#include "adapter/com_error_win32.h"
#include "adapter/driver_dispatch_win32.h"
#include "adapter/loaded_driver_win32.h"

#include <memory>
#include <mutex>
#include <vector>

namespace talven::adapter {
namespace {

// The factories the process has made. Like the DLL that holds them, they stay until the process
// ends: the one store of its kind, so a function's static.
class DriverClassFactories {
public:
    DriverClassFactory& Of(const DriverClass& driverClass)
    {
        const std::lock_guard<std::mutex> one(mutex_);
        for (const std::unique_ptr<DriverClassFactory>& factory : factories_) {
            if (factory->Class().progId == driverClass.progId && factory->Class().driverPath == driverClass.driverPath)
                return *factory;
        }
        factories_.push_back(std::make_unique<DriverClassFactory>(driverClass));
        return *factories_.back();
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<DriverClassFactory>> factories_;
};

} // namespace

DriverClassFactory::DriverClassFactory(DriverClass driverClass) : driverClass_(std::move(driverClass)) {}

HRESULT DriverClassFactory::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    *out = static_cast<IClassFactory*>(this);
    return S_OK;
}

// The counts of an object that lives as long as the process, as COM's own static factories give them.
ULONG DriverClassFactory::AddRef() { return 2; }

ULONG DriverClassFactory::Release() { return 1; }

HRESULT DriverClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out)
{
    return ComEntry([&] {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* object = new DriverDispatch(LoadedDriverAt(driverClass_.driverPath), driverClass_.progId);
        const HRESULT status = object->QueryInterface(iid, out);
        object->Release();
        return status;
    });
}

HRESULT DriverClassFactory::LockServer(BOOL) { return S_OK; }

DriverClassFactory& DriverClassFactoryOf(const DriverClass& driverClass)
{
    static DriverClassFactories factories;
    return factories.Of(driverClass);
}

} // namespace talven::adapter
