#include "adapter/driver_dispatch_win32.h"

#include "adapter/call_arguments_win32.h"
#include "adapter/call_kind_win32.h"
#include "adapter/call_result_win32.h"
#include "adapter/com_error_win32.h"
#include "adapter/named_arguments_win32.h"
#include "base/wide_text_win32.h"

#include <optional>

namespace talven::adapter {
namespace {

std::vector<std::wstring> NamesOf(const DriverDescription& description)
{
    std::vector<std::wstring> names;
    for (const OperationDescription& operation : description)
        names.push_back(operation.name);
    return names;
}

// What a call of an object gets while another object of the process has the printer.
std::string PrinterTakenMessage(const std::wstring& progId)
{
    return "Принтер " + Utf8FromWide(progId) +
           " занят другим объектом этой программы: освободите тот объект, прежде чем работать с этим.";
}

} // namespace

DriverDispatch::DriverDispatch(LoadedDriver& driver, std::wstring progId)
    : driver_(driver), progId_(std::move(progId)), ids_(TypeLibraryIdsOf(progId_)),
      object_(driver_.library.CreateObject()), names_(NamesOf(driver_.library.Description()))
{
}

DriverDispatch::~DriverDispatch()
{
    driver_.library.ReleaseObject(object_);
    driver_.claim.Drop(this);
}

HRESULT DriverDispatch::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || (iid == ids_.dispatchInterface && Described())) {
        *out = static_cast<IDispatch*>(this);
    } else if (iid == IID_IProvideClassInfo && Described()) {
        *out = static_cast<IProvideClassInfo*>(this);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG DriverDispatch::AddRef() { return ++references_; }

ULONG DriverDispatch::Release()
{
    const ULONG left = --references_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT DriverDispatch::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = Described() ? 1 : 0;
    return S_OK;
}

HRESULT DriverDispatch::TypeInfo(const GUID& guid, ITypeInfo** info)
{
    return ComEntry([&] {
        if (!info)
            return E_POINTER;
        *info = nullptr;
        if (!Described())
            return DISP_E_BADINDEX;
        // Kept in memory only: the file name is the library's, never written.
        if (!typeLibrary_)
            typeLibrary_ = BuildTypeLibrary(driver_.library.Description(), progId_, progId_ + L".tlb");
        *info = TypeInfoOf(*typeLibrary_.Get(), guid).Detach();
        return S_OK;
    });
}

HRESULT DriverDispatch::GetTypeInfo(UINT index, LCID, ITypeInfo** info)
{
    if (index != 0) {
        if (info)
            *info = nullptr;
        return DISP_E_BADINDEX;
    }
    return TypeInfo(ids_.dispatchInterface, info);
}

HRESULT DriverDispatch::GetClassInfo(ITypeInfo** info) { return TypeInfo(ids_.driverClass, info); }

HRESULT DriverDispatch::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    return ComEntry([&] {
        if (iid != IID_NULL)
            return DISP_E_UNKNOWNINTERFACE;
        if (count == 0)
            return S_OK;
        if (!names || !ids)
            return E_POINTER;
        // The names after the first are its arguments': a described operation names its own.
        for (UINT i = 0; i < count; ++i)
            ids[i] = DISPID_UNKNOWN;
        ids[0] = names_.IdOf(names[0] ? std::wstring_view(names[0]) : std::wstring_view());
        const OperationDescription* operation = Described(ids[0]);
        HRESULT status = S_OK;
        for (UINT i = 1; i < count; ++i) {
            ids[i] = operation ? ArgumentIdOf(*operation, names[i]) : DISPID_UNKNOWN;
            if (ids[i] == DISPID_UNKNOWN)
                status = DISP_E_UNKNOWNNAME;
        }
        return status;
    });
}

HRESULT DriverDispatch::Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                               VARIANT* result, EXCEPINFO* exception, UINT* argumentError)
{
    return ComEntry([&] {
        if (iid != IID_NULL)
            return DISP_E_UNKNOWNINTERFACE;
        if (!params)
            return E_POINTER;
        if (result)
            VariantInit(result);
        try {
            return Call(member, locale, flags, *params, result, exception);
        } catch (const ArgumentError& error) {
            if (argumentError)
                *argumentError = error.Position();
            return error.Code();
        }
    });
}

const OperationDescription* DriverDispatch::Described(DISPID member) const
{
    const DriverDescription& description = driver_.library.Description();
    if (member < 1 || static_cast<std::size_t>(member) > description.size())
        return nullptr;
    return &description[static_cast<std::size_t>(member) - 1];
}

HRESULT DriverDispatch::Call(DISPID member, LCID locale, WORD flags, const DISPPARAMS& params, VARIANT* result,
                             EXCEPINFO* exception)
{
    // A copy: the table may change while the driver runs (a call the driver's message loop lets in).
    const std::string name = names_.NameOf(member);
    const OperationDescription* operation = Described(member);
    // Named arguments of a described method are put in their places first.
    std::optional<PositionalCall> positional;
    if (operation && params.cNamedArgs > 0 && !(flags & DISPATCH_PROPERTYPUT))
        positional.emplace(params, operation->params);
    const DISPPARAMS& call = positional ? positional->Params() : params;
    const std::int32_t kind = DriverCallKind(flags, call);
    // A read takes no arguments; a put takes the property's value, a method its arguments.
    static const std::vector<ParamDescription> none;
    const std::vector<ParamDescription>* described = nullptr;
    if (operation)
        described = kind == TALVEN_CALL_METHOD_OR_GET && !(operation->forms & TALVEN_FORM_METHOD) ? &none
                                                                                                 : &operation->params;
    std::optional<CallArguments> taken;
    try {
        taken.emplace(call, locale, described);
    } catch (const ArgumentError& error) {
        throw ArgumentError(error.Code(), positional ? positional->OriginalPosition(error.Position()) : error.Position());
    }
    CallArguments& arguments = *taken;
    if (!driver_.claim.Take(this)) {
        if (exception)
            FillException(*exception, progId_, PrinterTakenMessage(progId_).c_str(), HRESULT_FROM_WIN32(ERROR_BUSY));
        return DISP_E_EXCEPTION;
    }
    const DriverAnswer answer = driver_.library.Call(object_, name, kind, arguments.Wire());
    if (answer.status != TALVEN_UNKNOWN_NAME)
        names_.Confirm(member);
    switch (answer.status) {
    case TALVEN_OK: {
        OwnedVariant value = ResultVariant(answer);
        arguments.WriteBack(answer.textsOut);
        if (result)
            *result = value.Release();
        return S_OK;
    }
    case TALVEN_UNKNOWN_NAME:
        return DISP_E_MEMBERNOTFOUND;
    case TALVEN_EXCEPTION:
        if (exception)
            FillException(*exception, progId_, answer.description.get());
        return DISP_E_EXCEPTION;
    case TALVEN_FAILED:
        return FailureStatus(answer.code);
    default:
        return E_FAIL;
    }
}

} // namespace talven::adapter
