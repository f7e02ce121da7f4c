#include "adapter/driver_dispatch_win32.h"

#include "adapter/call_arguments_win32.h"
#include "adapter/call_kind_win32.h"
#include "adapter/call_result_win32.h"
#include "adapter/com_error_win32.h"

namespace talven::adapter {

DriverDispatch::DriverDispatch(std::shared_ptr<const DriverLibrary> library, std::wstring progId)
    : library_(std::move(library)), progId_(std::move(progId)), object_(library_->CreateObject())
{
}

DriverDispatch::~DriverDispatch() { library_->ReleaseObject(object_); }

HRESULT DriverDispatch::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid != IID_IUnknown && iid != IID_IDispatch) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    *out = static_cast<IDispatch*>(this);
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
    *count = 0;
    return S_OK;
}

HRESULT DriverDispatch::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info)
        *info = nullptr;
    return DISP_E_BADINDEX;
}

HRESULT DriverDispatch::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    return ComEntry([&] {
        if (iid != IID_NULL)
            return DISP_E_UNKNOWNINTERFACE;
        if (count == 0)
            return S_OK;
        if (!names || !ids)
            return E_POINTER;
        // The names after the first would be the arguments': a driver's arguments have none.
        for (UINT i = 0; i < count; ++i)
            ids[i] = DISPID_UNKNOWN;
        ids[0] = names_.IdOf(names[0] ? std::wstring_view(names[0]) : std::wstring_view());
        return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
    });
}

HRESULT DriverDispatch::Invoke(DISPID member, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                               EXCEPINFO* exception, UINT* argumentError)
{
    return ComEntry([&] {
        if (iid != IID_NULL)
            return DISP_E_UNKNOWNINTERFACE;
        if (!params)
            return E_POINTER;
        if (result)
            VariantInit(result);
        try {
            return Call(member, flags, *params, result, exception);
        } catch (const ArgumentError& error) {
            if (argumentError)
                *argumentError = error.Position();
            return error.Code();
        }
    });
}

HRESULT DriverDispatch::Call(DISPID member, WORD flags, const DISPPARAMS& params, VARIANT* result,
                             EXCEPINFO* exception)
{
    const std::string& name = names_.NameOf(member);
    const std::int32_t kind = DriverCallKind(flags, params);
    CallArguments arguments(params);
    const DriverAnswer answer = library_->Call(object_, name, kind, arguments.Wire());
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
