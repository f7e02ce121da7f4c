#include "adapter/driver_class_factory_win32.h"

#include "adapter/com_error_win32.h"
#include "adapter/driver_dispatch_win32.h"
#include "adapter/driver_library_win32.h"

#include <memory>

namespace talven::adapter {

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
    AddRef();
    return S_OK;
}

ULONG DriverClassFactory::AddRef() { return ++references_; }

ULONG DriverClassFactory::Release()
{
    const ULONG left = --references_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT DriverClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out)
{
    return ComEntry([&] {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* object = new DriverDispatch(std::make_shared<const DriverLibrary>(driverClass_.driverPath),
                                          driverClass_.progId);
        const HRESULT status = object->QueryInterface(iid, out);
        object->Release();
        return status;
    });
}

HRESULT DriverClassFactory::LockServer(BOOL lock)
{
    if (lock)
        LockModule();
    else
        UnlockModule();
    return S_OK;
}

} // namespace talven::adapter
