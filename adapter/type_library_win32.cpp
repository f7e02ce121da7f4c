#include "adapter/type_library_win32.h"

#include "adapter/class_id_win32.h"
#include "adapter/com_error_win32.h"
#include "base/wide_text_win32.h"

#include <cstdlib>

#include <vector>

namespace talven::adapter {
namespace {

void Check(HRESULT status)
{
    if (FAILED(status))
        throw ComError(status);
}

// The argument's kind as COM declares it; a reply is a VARIANT by reference, which any caller's
// variable can stand for.
TYPEDESC ParamType(std::int32_t kind, TYPEDESC& variant)
{
    TYPEDESC type{};
    variant = TYPEDESC{};
    variant.vt = VT_VARIANT;
    switch (kind) {
    case TALVEN_ARG_NUMBER:
        type.vt = VT_I4;
        break;
    case TALVEN_ARG_TEXT_REF:
        type.vt = VT_PTR;
        type.lptdesc = &variant;
        break;
    default:
        type.vt = VT_BSTR;
        break;
    }
    return type;
}

VARTYPE ResultType(std::int32_t kind)
{
    switch (kind) {
    case TALVEN_RESULT_NUMBER:
        return VT_I4;
    case TALVEN_RESULT_TEXT:
        return VT_BSTR;
    case TALVEN_RESULT_EMPTY:
        return VT_VOID;
    default:
        return VT_VARIANT;
    }
}

// One member: its parameters' descriptions, their defaults and their names live here while it is added.
class Member {
public:
    Member(const OperationDescription& operation, INVOKEKIND kind) : kind_(kind)
    {
        const bool get = kind == INVOKE_PROPERTYGET;
        const std::size_t count = get ? 0 : operation.params.size();
        types_.resize(count);
        defaults_.resize(count);
        params_.resize(count);
        names_.push_back(const_cast<LPOLESTR>(operation.name.c_str()));
        for (std::size_t i = 0; i < count; ++i) {
            const ParamDescription& param = operation.params[i];
            ELEMDESC& element = params_[i];
            element.tdesc = ParamType(param.kind, types_[i]);
            element.paramdesc.wParamFlags = PARAMFLAG_FIN;
            if (param.kind == TALVEN_ARG_TEXT_REF)
                element.paramdesc.wParamFlags |= PARAMFLAG_FOUT;
            if (param.byDefault)
                Optional(element, defaults_[i], param);
            // A property's value has no name of its own.
            if (kind != INVOKE_PROPERTYPUT)
                names_.push_back(const_cast<LPOLESTR>(param.name.c_str()));
        }
        result_ = kind == INVOKE_PROPERTYPUT ? VARTYPE(VT_VOID) : ResultType(operation.resultKind);
    }
    ~Member()
    {
        for (PARAMDESCEX& value : defaults_)
            VariantClear(&value.varDefaultValue);
    }
    Member(const Member&) = delete;
    Member& operator=(const Member&) = delete;

    void AddTo(ICreateTypeInfo2& info, UINT index, DISPID id)
    {
        FUNCDESC function{};
        function.memid = id;
        function.funckind = FUNC_DISPATCH;
        function.invkind = kind_;
        function.callconv = CC_STDCALL;
        function.cParams = static_cast<SHORT>(params_.size());
        function.lprgelemdescParam = params_.empty() ? nullptr : params_.data();
        function.elemdescFunc.tdesc.vt = result_;
        Check(info.AddFuncDesc(index, &function));
        Check(info.SetFuncAndParamNames(index, names_.data(), static_cast<UINT>(names_.size())));
    }

private:
    // A reply may simply be left out; any other optional argument declares the value it takes.
    static void Optional(ELEMDESC& element, PARAMDESCEX& value, const ParamDescription& param)
    {
        element.paramdesc.wParamFlags |= PARAMFLAG_FOPT;
        if (param.kind == TALVEN_ARG_TEXT_REF)
            return;
        value.cBytes = sizeof value;
        VariantInit(&value.varDefaultValue);
        if (param.kind == TALVEN_ARG_NUMBER) {
            V_VT(&value.varDefaultValue) = VT_I4;
            V_I4(&value.varDefaultValue) = static_cast<LONG>(std::strtol(param.byDefault->c_str(), nullptr, 10));
        } else {
            const std::wstring text = WideFromUtf8(*param.byDefault);
            V_VT(&value.varDefaultValue) = VT_BSTR;
            V_BSTR(&value.varDefaultValue) = SysAllocString(text.c_str());
        }
        element.paramdesc.wParamFlags |= PARAMFLAG_FHASDEFAULT;
        element.paramdesc.pparamdescex = &value;
    }

    INVOKEKIND kind_;
    std::vector<TYPEDESC> types_;
    std::vector<PARAMDESCEX> defaults_;
    std::vector<ELEMDESC> params_;
    std::vector<LPOLESTR> names_;
    VARTYPE result_ = VT_VOID;
};

std::vector<INVOKEKIND> KindsOf(const OperationDescription& operation)
{
    std::vector<INVOKEKIND> kinds;
    if (operation.forms & TALVEN_FORM_METHOD)
        kinds.push_back(INVOKE_FUNC);
    if (operation.forms & TALVEN_FORM_GET)
        kinds.push_back(INVOKE_PROPERTYGET);
    if ((operation.forms & TALVEN_FORM_PUT) && operation.params.size() == 1)
        kinds.push_back(INVOKE_PROPERTYPUT);
    return kinds;
}

ComPtr<ICreateTypeInfo2> NewTypeInfo(ICreateTypeLib2& library, const wchar_t* name, TYPEKIND kind, const GUID& guid)
{
    ComPtr<ICreateTypeInfo> created;
    Check(library.CreateTypeInfo(const_cast<LPOLESTR>(name), kind, &created));
    ComPtr<ICreateTypeInfo2> info;
    Check(created.As(&info));
    Check(info->SetGuid(guid));
    return info;
}

// A dispatch interface derives from IDispatch, which is described in OLE's standard library.
void DeriveFromIDispatch(ICreateTypeInfo2& info)
{
    ComPtr<ITypeLib> standard;
    Check(LoadRegTypeLib(IID_StdOle, STDOLE2_MAJORVERNUM, STDOLE2_MINORVERNUM, STDOLE2_LCID, &standard));
    ComPtr<ITypeInfo> dispatch;
    Check(standard->GetTypeInfoOfGuid(IID_IDispatch, &dispatch));
    HREFTYPE reference = 0;
    Check(info.AddRefTypeInfo(dispatch.Get(), &reference));
    Check(info.AddImplType(0, reference));
}

void AddInterface(ICreateTypeLib2& library, const DriverDescription& description, const GUID& guid)
{
    ComPtr<ICreateTypeInfo2> info = NewTypeInfo(library, L"IDriver", TKIND_DISPATCH, guid);
    Check(info->SetTypeFlags(TYPEFLAG_FDISPATCHABLE));
    DeriveFromIDispatch(*info.Get());
    UINT index = 0;
    for (std::size_t i = 0; i < description.size(); ++i) {
        for (INVOKEKIND kind : KindsOf(description[i])) {
            Member member(description[i], kind);
            member.AddTo(*info.Get(), index, static_cast<DISPID>(i + 1));
            if (!description[i].help.empty())
                Check(info->SetFuncDocString(index, const_cast<LPOLESTR>(description[i].help.c_str())));
            ++index;
        }
    }
    Check(info->LayOut());
}

void AddClass(ICreateTypeLib2& library, const TypeLibraryIds& ids)
{
    ComPtr<ICreateTypeInfo2> info = NewTypeInfo(library, L"Driver", TKIND_COCLASS, ids.driverClass);
    Check(info->SetTypeFlags(TYPEFLAG_FCANCREATE));
    ComPtr<ITypeInfo> dispatch = TypeInfoOf(library, ids.dispatchInterface);
    HREFTYPE reference = 0;
    Check(info->AddRefTypeInfo(dispatch.Get(), &reference));
    Check(info->AddImplType(0, reference));
    Check(info->SetImplTypeFlags(0, IMPLTYPEFLAG_FDEFAULT));
    Check(info->LayOut());
}

std::wstring LibraryName(const std::wstring& progId)
{
    std::wstring name = progId;
    for (wchar_t& c : name) {
        if (c == L'.')
            c = L'_';
    }
    return name;
}

} // namespace

TypeLibraryIds TypeLibraryIdsOf(const std::wstring& progId)
{
    // "#" is in no ProgID, so these names are no ProgID's class.
    return {ClassIdOfProgId(progId + L"#library"), ClassIdOfProgId(progId + L"#interface"), ClassIdOfProgId(progId)};
}

ComPtr<ICreateTypeLib2> BuildTypeLibrary(const DriverDescription& description, const std::wstring& progId,
                                         const std::wstring& file)
{
    const TypeLibraryIds ids = TypeLibraryIdsOf(progId);
#ifdef _WIN64
    constexpr SYSKIND Width = SYS_WIN64;
#else
    constexpr SYSKIND Width = SYS_WIN32;
#endif
    ComPtr<ICreateTypeLib2> library;
    Check(CreateTypeLib2(Width, file.c_str(), &library));
    const std::wstring name = LibraryName(progId);
    const std::wstring title = progId + L" (TALVEN driver)";
    Check(library->SetName(const_cast<LPOLESTR>(name.c_str())));
    Check(library->SetGuid(ids.library));
    Check(library->SetVersion(1, 0));
    Check(library->SetLcid(LOCALE_NEUTRAL));
    Check(library->SetDocString(const_cast<LPOLESTR>(title.c_str())));
    AddInterface(*library.Get(), description, ids.dispatchInterface);
    AddClass(*library.Get(), ids);
    return library;
}

void SaveTypeLibrary(ICreateTypeLib2& library) { Check(library.SaveAllChanges()); }

ComPtr<ITypeInfo> TypeInfoOf(ICreateTypeLib2& library, const GUID& guid)
{
    ComPtr<ITypeLib> readable;
    Check(library.QueryInterface(IID_ITypeLib, reinterpret_cast<void**>(readable.GetAddressOf())));
    ComPtr<ITypeInfo> info;
    Check(readable->GetTypeInfoOfGuid(guid, &info));
    return info;
}

} // namespace talven::adapter
