// The DLL's entry points for COM and regsvr32 (named, undecorated, in talven-com-adapter.def).

#include "adapter/class_registration_win32.h"
#include "adapter/com_error_win32.h"
#include "adapter/driver_class_factory_win32.h"
#include "adapter/module_lifetime_win32.h"

#include "base/windows_win32.h"
#include <objbase.h>

using namespace talven::adapter;

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID classId, REFIID iid, void** out)
{
    return ComEntry([&] {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        std::optional<DriverClass> driverClass = RegisteredDriverClass(classId);
        if (!driverClass)
            return CLASS_E_CLASSNOTAVAILABLE;
        auto* factory = new DriverClassFactory(std::move(*driverClass));
        const HRESULT status = factory->QueryInterface(iid, out);
        factory->Release();
        return status;
    });
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return ModuleInUse() ? S_FALSE : S_OK; }

// The default ProgID, with its driver "VELDRIX.TALVEN.dll" beside the adapter.
extern "C" HRESULT STDAPICALLTYPE DllRegisterServer()
{
    return ComEntry([] {
        RegisterDriverClass(DriverClassBesideAdapter(DefaultProgId));
        return S_OK;
    });
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    return ComEntry([] {
        UnregisterDriverClass(DefaultProgId);
        return S_OK;
    });
}

// `regsvr32 [/u] /n /i:"[machine:]<ProgID>[ <driver library>]"`: another ProgID, or the machine's
// registration (see DriverClassOfCommand).
extern "C" HRESULT STDAPICALLTYPE DllInstall(BOOL install, LPCWSTR command)
{
    return ComEntry([&] {
        const DriverClass driverClass = DriverClassOfCommand(command ? command : L"");
        if (install)
            RegisterDriverClass(driverClass);
        else
            UnregisterDriverClass(driverClass.progId, driverClass.machine);
        return S_OK;
    });
}
