#include "printer/driver_factory_com_win32.h"

#include "base/error.h"
#include "base/wide_text_win32.h"

#include "base/windows_win32.h"
#include <oleauto.h>

#include <cstdio>
#include <vector>

namespace talven {
namespace {

// The system's text for a status code, else its number as the late-bound runtime writes it.
std::string ComStatusText(HRESULT code)
{
    const auto number = static_cast<std::uint32_t>(code);
    if (std::optional<std::string> text = SystemMessageText(number))
        return *text;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "OLE error %.8x", static_cast<unsigned>(number));
    return buffer;
}

BSTR NewBstr(const std::string& text)
{
    const std::wstring wide = WideFromUtf8(text);
    BSTR value = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (!value)
        throw Error(ComStatusText(E_OUTOFMEMORY));
    return value;
}

std::string TextOf(BSTR value) { return Utf8FromWide(std::wstring_view(value, SysStringLen(value))); }

// Why a class could not be created: a server that says so (our adapter names the driver file it
// could not load) through the thread's error information, else the system's text for the code.
std::string CreationStatusText(HRESULT code)
{
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK && info) {
        BSTR description = nullptr;
        std::string text;
        if (SUCCEEDED(info->GetDescription(&description)) && description)
            text = TextOf(description);
        SysFreeString(description);
        info->Release();
        if (!text.empty())
            return text;
    }
    return ComStatusText(code);
}

struct OwnedVariant {
    OwnedVariant() { VariantInit(&value); }
    ~OwnedVariant() { VariantClear(&value); }
    OwnedVariant(const OwnedVariant&) = delete;
    OwnedVariant& operator=(const OwnedVariant&) = delete;
    VARIANT value;
};

struct OwnedBstr {
    OwnedBstr() = default;
    ~OwnedBstr() { SysFreeString(value); }
    OwnedBstr(const OwnedBstr&) = delete;
    OwnedBstr& operator=(const OwnedBstr&) = delete;
    BSTR value = nullptr;
};

// The arguments of one call as VARIANTs, last argument first as IDispatch::Invoke takes them. The
// texts passed by reference live in byRef_, which the server may free and replace during the call.
// Everything is owned by a member, so a failure half-way through building frees what was built.
class WireArguments {
public:
    explicit WireArguments(const std::vector<CallArg>& args) : variants_(args.size()), byRef_(args.size())
    {
        for (std::size_t i = 0; i < args.size(); ++i) {
            VARIANT& v = variants_[args.size() - 1 - i].value;
            switch (args[i].kind) {
            case ArgKind::Number:
                V_VT(&v) = VT_I4;
                V_I4(&v) = args[i].number;
                break;
            case ArgKind::Text:
                V_BSTR(&v) = NewBstr(args[i].text);
                V_VT(&v) = VT_BSTR;
                break;
            case ArgKind::TextByRef:
                byRef_[i].value = NewBstr(args[i].text);
                V_VT(&v) = VT_BSTR | VT_BYREF;
                V_BSTRREF(&v) = &byRef_[i].value;
                break;
            }
        }
    }

    // OwnedVariant is a VARIANT and nothing more, so the array is the one Invoke reads.
    VARIANT* Data() { return variants_.empty() ? nullptr : &variants_.front().value; }
    UINT Count() const { return static_cast<UINT>(variants_.size()); }

    // After a successful call: what the server left in each text passed by reference.
    void CopyBack(std::vector<CallArg>& args) const
    {
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i].kind == ArgKind::TextByRef)
                args[i].text = TextOf(byRef_[i].value);
        }
    }

private:
    std::vector<OwnedVariant> variants_;
    std::vector<OwnedBstr> byRef_;
};

static_assert(sizeof(OwnedVariant) == sizeof(VARIANT));

struct ExceptionInfo {
    ~ExceptionInfo()
    {
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
    }
    EXCEPINFO info{};
};

// What the callers rely on: empty, null, whole numbers and texts; any other kind of result (a
// float, a currency, a date) reaches them as its text in the user's locale.
Variant ResultValue(VARIANT& result)
{
    OwnedVariant direct;
    HRESULT status = VariantCopyInd(&direct.value, &result);
    if (FAILED(status))
        throw Error(ComStatusText(status));
    switch (V_VT(&direct.value)) {
    case VT_EMPTY:
        return {};
    case VT_NULL:
        return NullValue{};
    case VT_BSTR:
        return TextOf(V_BSTR(&direct.value));
    case VT_I1: case VT_I2: case VT_I4: case VT_INT: case VT_UI1: case VT_UI2: case VT_BOOL: {
        OwnedVariant number;
        status = VariantChangeType(&number.value, &direct.value, 0, VT_I4);
        if (SUCCEEDED(status))
            return static_cast<std::int32_t>(V_I4(&number.value));
        break;
    }
    default:
        break;
    }
    OwnedVariant text;
    status = VariantChangeTypeEx(&text.value, &direct.value, LOCALE_USER_DEFAULT, 0, VT_BSTR);
    if (FAILED(status))
        throw Error(ComStatusText(status));
    return TextOf(V_BSTR(&text.value));
}

std::string ExceptionMessage(ExceptionInfo& exception)
{
    EXCEPINFO& info = exception.info;
    if (info.pfnDeferredFillIn)
        info.pfnDeferredFillIn(&info);
    if (info.bstrDescription && SysStringLen(info.bstrDescription) > 0)
        return DriverExceptionMessage(TextOf(info.bstrDescription));
    return ComStatusText(info.scode != 0 ? info.scode : DISP_E_EXCEPTION);
}

WORD InvokeFlags(CallKind kind)
{
    switch (kind) {
    case CallKind::Method:
        return DISPATCH_METHOD;
    case CallKind::MethodOrGet:
        return DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    case CallKind::PropertyPut:
        return DISPATCH_PROPERTYPUT;
    }
    return DISPATCH_METHOD;
}

class ComDispatchObject : public DispatchObject {
public:
    ComDispatchObject(IDispatch* dispatch, std::shared_ptr<ComApartment> apartment)
        : dispatch_(dispatch), apartment_(std::move(apartment))
    {
    }
    ~ComDispatchObject() override { dispatch_->Release(); }
    ComDispatchObject(const ComDispatchObject&) = delete;
    ComDispatchObject& operator=(const ComDispatchObject&) = delete;

    Variant Invoke(const std::string& name, CallKind kind, std::vector<CallArg>& args) override
    {
        const DISPID member = Lookup(name);
        WireArguments wire(args);
        DISPID putId = DISPID_PROPERTYPUT;
        DISPPARAMS params{wire.Data(), nullptr, wire.Count(), 0};
        if (kind == CallKind::PropertyPut) {
            params.rgdispidNamedArgs = &putId;
            params.cNamedArgs = 1;
        }
        OwnedVariant result;
        ExceptionInfo exception;
        UINT badArgument = 0;
        const HRESULT status = dispatch_->Invoke(member, IID_NULL, 0, InvokeFlags(kind), &params,
                                                 kind == CallKind::PropertyPut ? nullptr : &result.value,
                                                 &exception.info, &badArgument);
        if (status == DISP_E_EXCEPTION)
            throw Error(ExceptionMessage(exception));
        if (status == DISP_E_MEMBERNOTFOUND)
            throw Error(UnknownNameMessage(name));
        if (FAILED(status))
            throw Error(ComStatusText(status));
        Variant value = ResultValue(result.value);
        wire.CopyBack(args);
        return value;
    }

private:
    // Looked up again at every call, in the thread's locale, as late binding does.
    DISPID Lookup(const std::string& name)
    {
        std::wstring wide = WideFromUtf8(name);
        LPOLESTR names[] = {wide.data()};
        DISPID member = DISPID_UNKNOWN;
        const HRESULT status = dispatch_->GetIDsOfNames(IID_NULL, names, 1, GetThreadLocale(), &member);
        if (status == DISP_E_UNKNOWNNAME || status == DISP_E_MEMBERNOTFOUND)
            throw Error(UnknownNameMessage(name));
        if (FAILED(status))
            throw Error(ComStatusText(status));
        return member;
    }

    IDispatch* dispatch_;
    std::shared_ptr<ComApartment> apartment_;
};

} // namespace

ComApartment::ComApartment()
{
    const HRESULT status = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(status))
        throw Error(ComStatusText(status));
}

ComApartment::~ComApartment() { CoUninitialize(); }

ComDriverFactory::ComDriverFactory() : apartment_(std::make_shared<ComApartment>()) {}

std::shared_ptr<DispatchObject> ComDriverFactory::Create(const std::string& progId)
{
    const std::wstring wide = WideFromUtf8(progId);
    CLSID classId{};
    HRESULT status = CLSIDFromProgID(wide.c_str(), &classId);
    if (status == CO_E_CLASSSTRING)
        throw Error(DriverNotFoundMessage(progId, "он не зарегистрирован (HKEY_CLASSES_ROOT\\" + progId + ")",
                                          ComStatusText(status)));
    if (FAILED(status))
        throw Error(CreationFailureMessage(ComStatusText(status), progId));
    IDispatch* dispatch = nullptr;
    // Error information left by an earlier call must not pass for this creation's.
    SetErrorInfo(0, nullptr);
    status = CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                              reinterpret_cast<void**>(&dispatch));
    if (FAILED(status) || !dispatch)
        throw Error(CreationFailureMessage(FAILED(status) ? CreationStatusText(status) : ComStatusText(E_NOINTERFACE), progId));
    try {
        return std::make_shared<ComDispatchObject>(dispatch, apartment_);
    } catch (...) {
        dispatch->Release();
        throw;
    }
}

} // namespace talven
