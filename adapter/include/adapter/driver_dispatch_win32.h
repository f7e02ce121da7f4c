#pragma once

#include "adapter/loaded_driver_win32.h"
#include "adapter/name_table_win32.h"
#include "adapter/type_library_win32.h"

#include "base/windows_win32.h"
#include <oleauto.h>
#include <ocidl.h>

#include <atomic>
#include <string>

namespace talven::adapter {

// The automation object COM's callers get: one driver object, called late-bound through IDispatch.
//
// A driver that describes its operations (talven_driver_operations) gets typed service: its
// operations have fixed DISPIDs, their arguments names (for named arguments, PositionalCall), the
// arguments are converted to their kinds (CallArguments), and the object has type information
// (GetTypeInfo, IProvideClassInfo) built from the description. It answers QueryInterface for its
// type library's dispatch interface too, as early binding asks for it (VB6's `New`, .NET's imported
// interfaces); that interface is IDispatch with the library's DISPIDs.
//
// Unknown names: the driver tells only at call time that it has no such operation, and asking it
// earlier would mean running one. So GetIDsOfNames gives every name a DISPID (NameTable), and a call
// the driver answers with UNKNOWN_NAME fails with DISP_E_MEMBERNOTFOUND, for which TALVEN (like any
// late-bound caller) reports "Method '<name>' not supported by automation object", the text it gives
// for the same driver on Linux.
//
// The driver's printer belongs to one object of the process at a time (PrinterClaim): a call of
// another object, while that one lives, fails with DISP_E_EXCEPTION and says so.
class DriverDispatch final : public IDispatch, public IProvideClassInfo {
public:
    // Makes the driver object; throws ComError when the driver cannot.
    DriverDispatch(LoadedDriver& driver, std::wstring progId);
    DriverDispatch(const DriverDispatch&) = delete;
    DriverDispatch& operator=(const DriverDispatch&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override;
    HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** info) override;

private:
    ~DriverDispatch();
    HRESULT Call(DISPID member, LCID locale, WORD flags, const DISPPARAMS& params, VARIANT* result,
                 EXCEPINFO* exception);
    bool Described() const { return !driver_.library.Description().empty(); }
    // The described operation of a DISPID, or null.
    const OperationDescription* Described(DISPID member) const;
    // The type information of the guid, the library built at the first request.
    HRESULT TypeInfo(const GUID& guid, ITypeInfo** info);

    std::atomic<ULONG> references_{1};
    LoadedDriver& driver_;
    std::wstring progId_;
    TypeLibraryIds ids_;
    talven_object* object_;
    NameTable names_;
    ComPtr<ICreateTypeLib2> typeLibrary_;
};

} // namespace talven::adapter
