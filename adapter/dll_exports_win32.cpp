// The DLL's entry points for COM and regsvr32 (named, undecorated, in talven-com-adapter.def).

#include "adapter/class_registration_win32.h"
#include "adapter/com_error_win32.h"
#include "adapter/driver_class_factory_win32.h"
#include "adapter/module_lifetime_win32.h"
#include "adapter/registration_message_win32.h"

#include "base/windows_win32.h"
#include <objbase.h>

using namespace talven::adapter;

namespace {

// A registration's entry point: its failure as a status and error info, and to regsvr32's user.
template <typename Body>
HRESULT Registration(const wchar_t* failure, Body&& body)
{
    return ComEntry([&] {
        try {
            body();
        } catch (const ComError& error) {
            if (!error.Description().empty())
                TellRegsvr32User(failure + error.Description());
            throw;
        }
        return S_OK;
    });
}

constexpr const wchar_t* NotRegistered = L"Драйвер не зарегистрирован: ";
constexpr const wchar_t* NotUnregistered = L"Регистрация драйвера не снята: ";

} // namespace

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID classId, REFIID iid, void** out)
{
    return ComEntry([&] {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        std::optional<DriverClass> driverClass = RegisteredDriverClass(classId);
        if (!driverClass)
            return CLASS_E_CLASSNOTAVAILABLE;
        const HRESULT status = DriverClassFactoryOf(*driverClass).QueryInterface(iid, out);
        if (SUCCEEDED(status))
            KeepModuleLoaded();
        return status;
    });
}

// Never: once it has served a class, the adapter stays until the process ends (KeepModuleLoaded).
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }

// The default ProgID, with its driver "VELDRIX.TALVEN.dll" beside the adapter.
extern "C" HRESULT STDAPICALLTYPE DllRegisterServer()
{
    return Registration(NotRegistered, [] { RegisterDriverClass(DriverClassBesideAdapter(DefaultProgId)); });
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    return Registration(NotUnregistered, [] { UnregisterDriverClass(DefaultProgId); });
}

// `regsvr32 [/u] /n /i:"[machine:]<ProgID>[ <driver library>]"`: another ProgID, or the machine's
// registration (see DriverClassOfCommand).
extern "C" HRESULT STDAPICALLTYPE DllInstall(BOOL install, LPCWSTR command)
{
    return Registration(install ? NotRegistered : NotUnregistered, [&] {
        const DriverClass driverClass = DriverClassOfCommand(command ? command : L"");
        if (install)
            RegisterDriverClass(driverClass);
        else
            UnregisterDriverClass(driverClass.progId, driverClass.machine);
    });
}
