// An in-process automation server for the tests of the COM driver factory: one class, created by
// the ProgID the tests register, whose members answer every way a late-bound call can end.

#include <windows.h>
#include <oleauto.h>

#include <atomic>
#include <new>
#include <string>

namespace {

// {6C1E3B52-8F0D-4B7A-9E61-2D5A7C3F9B10}
constexpr CLSID TestDriverClass = {0x6c1e3b52, 0x8f0d, 0x4b7a, {0x9e, 0x61, 0x2d, 0x5a, 0x7c, 0x3f, 0x9b, 0x10}};

std::atomic<long> liveObjects{0};

enum Member : DISPID {
    Echo = 1, Value, Reply, Fail, Refuse, Null, Nothing, Number, Text, Float, Flag, WriteOnly, LastCall, Deferred,
    Undescribed,
    // What a fiscal printer's driver answers to, so that the printer session can run against it.
    ShowErr, FindFP, InitFP, FactoryNumberStr, ModelFP, ExecProcFP, CloseFP, IdLastErr
};

struct Name {
    const wchar_t* text;
    DISPID id;
};

constexpr Name Names[] = {{L"Echo", Echo}, {L"Value", Value}, {L"Reply", Reply}, {L"Fail", Fail},
                          {L"Refuse", Refuse}, {L"Null", Null}, {L"Nothing", Nothing}, {L"Number", Number},
                          {L"Text", Text}, {L"Float", Float}, {L"Flag", Flag}, {L"WriteOnly", WriteOnly},
                          {L"LastCall", LastCall}, {L"Deferred", Deferred}, {L"Undescribed", Undescribed},
                          {L"ShowErr", ShowErr}, {L"FindFP", FindFP}, {L"InitFP", InitFP},
                          {L"FactoryNumberStr", FactoryNumberStr}, {L"ModelFP", ModelFP},
                          {L"ExecProcFP", ExecProcFP}, {L"CloseFP", CloseFP}, {L"IdLastErr", IdLastErr}};

std::wstring TypeName(const VARIANT& v)
{
    std::wstring text = (V_VT(&v) & VT_BYREF) ? L"BYREF|" : L"";
    switch (V_VT(&v) & ~VT_BYREF) {
    case VT_I4:
        return text + L"I4:" + std::to_wstring((V_VT(&v) & VT_BYREF) ? *V_I4REF(&v) : V_I4(&v));
    case VT_BSTR:
        return text + L"BSTR:" + ((V_VT(&v) & VT_BYREF) ? *V_BSTRREF(&v) : V_BSTR(&v));
    default:
        return text + L"VT" + std::to_wstring(V_VT(&v));
    }
}

// The arguments in the caller's order (Invoke receives them last first).
std::wstring Arguments(const DISPPARAMS* params)
{
    std::wstring text;
    for (UINT i = params->cArgs; i > 0; --i)
        text += (text.empty() ? L"" : L" ") + TypeName(params->rgvarg[i - 1]);
    return text;
}

HRESULT SetText(VARIANT* result, const std::wstring& text)
{
    if (!result)
        return S_OK;
    V_VT(result) = VT_BSTR;
    V_BSTR(result) = SysAllocString(text.c_str());
    return S_OK;
}

void ReplyInArguments(const DISPPARAMS* params)
{
    for (UINT i = 0; i < params->cArgs; ++i) {
        VARIANT& v = params->rgvarg[i];
        if (V_VT(&v) == (VT_BSTR | VT_BYREF)) {
            const std::wstring reply = std::wstring(L"reply to ") + *V_BSTRREF(&v);
            SysFreeString(*V_BSTRREF(&v));
            *V_BSTRREF(&v) = SysAllocString(reply.c_str());
        }
    }
}

HRESULT STDMETHODCALLTYPE FillLater(EXCEPINFO* info)
{
    info->bstrDescription = SysAllocString(L"Filled later.");
    return S_OK;
}

HRESULT Raise(EXCEPINFO* info, const wchar_t* description, SCODE code)
{
    if (info) {
        info->wCode = 0;
        info->scode = code;
        info->bstrSource = SysAllocString(L"Talven.TestDriver");
        info->bstrDescription = description ? SysAllocString(description) : nullptr;
    }
    return DISP_E_EXCEPTION;
}

class TestDriver : public IDispatch {
public:
    TestDriver() { ++liveObjects; VariantInit(&value_); }
    virtual ~TestDriver() { VariantClear(&value_); --liveObjects; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid != IID_IUnknown && iid != IID_IDispatch) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const long left = --references_;
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override
    {
        ++lookups_;
        lookupLocale_ = locale;
        HRESULT status = S_OK;
        for (UINT n = 0; n < count; ++n) {
            ids[n] = DISPID_UNKNOWN;
            for (const Name& name : Names) {
                if (lstrcmpiW(name.text, names[n]) == 0)
                    ids[n] = name.id;
            }
            if (ids[n] == DISPID_UNKNOWN)
                status = DISP_E_UNKNOWNNAME;
        }
        return status;
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT*) override
    {
        if (member != LastCall) {
            std::wstring named;
            for (UINT i = 0; i < params->cNamedArgs; ++i)
                named += std::to_wstring(params->rgdispidNamedArgs[i]);
            lastCall_ = std::wstring(Names[member - 1].text) + L" flags=" + std::to_wstring(flags) +
                        L" lcid=" + std::to_wstring(locale) + L" lookup=" + std::to_wstring(lookupLocale_) +
                        L" lookups=" + std::to_wstring(lookups_) + L" named=" + named + L" args=" +
                        Arguments(params);
        }
        lookups_ = 0;
        LogCall(member, params);
        return Answer(member, flags, params, result, exception);
    }

private:
    // For the tests that run the whole program: each printer call, a line each, in the file that
    // TALVEN_TEST_DRIVER_LOG names ("ExecProcFP" with its procedure's name).
    static void LogCall(DISPID member, const DISPPARAMS* params)
    {
        wchar_t path[MAX_PATH] = {};
        if (member < ShowErr || GetEnvironmentVariableW(L"TALVEN_TEST_DRIVER_LOG", path, MAX_PATH) == 0)
            return;
        std::wstring line = Names[member - 1].text;
        if (member == ExecProcFP && params->cArgs > 0 && V_VT(&params->rgvarg[params->cArgs - 1]) == VT_BSTR)
            line += std::wstring(L" ") + V_BSTR(&params->rgvarg[params->cArgs - 1]);
        line += L"\n";
        const int size = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string bytes(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, bytes.data(), size, nullptr, nullptr);
        const HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return;
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
        // A driver that crashes at the call TALVEN_TEST_DRIVER_CRASH names, as logged.
        wchar_t crashAt[128] = {};
        if (GetEnvironmentVariableW(L"TALVEN_TEST_DRIVER_CRASH", crashAt, 128) > 0 && line == std::wstring(crashAt) + L"\n") {
            // A volatile store through a pointer read back from a volatile: no compiler may drop it.
            volatile int* volatile nowhere = nullptr;
            *nowhere = 1;
        }
    }

    HRESULT Answer(DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception)
    {
        switch (member) {
        case Echo:
            return SetText(result, Arguments(params));
        case Value:
            if (flags & DISPATCH_PROPERTYPUT)
                return params->cArgs == 1 ? VariantCopy(&value_, &params->rgvarg[0]) : DISP_E_BADPARAMCOUNT;
            return result ? VariantCopy(result, &value_) : S_OK;
        case Reply:
            ReplyInArguments(params);
            if (result) {
                V_VT(result) = VT_I4;
                V_I4(result) = 0;
            }
            return S_OK;
        case Fail:
            ReplyInArguments(params);
            return Raise(exception, L"Printer is off.  \r\n", 0);
        case Refuse:
            return static_cast<HRESULT>(0x80041234);
        case Null:
            if (result)
                V_VT(result) = VT_NULL;
            return S_OK;
        case Nothing:
            return S_OK;
        case Number:
            V_VT(result) = VT_I4;
            V_I4(result) = -7;
            return S_OK;
        case Text:
            return SetText(result, L"Ж№ 1");
        case Float:
            V_VT(result) = VT_R8;
            V_R8(result) = 2.5;
            return S_OK;
        case Flag:
            V_VT(result) = VT_BOOL;
            V_BOOL(result) = VARIANT_TRUE;
            return S_OK;
        case WriteOnly:
            return (flags & DISPATCH_PROPERTYPUT) ? S_OK : DISP_E_MEMBERNOTFOUND;
        case LastCall:
            return SetText(result, lastCall_);
        case Deferred:
            Raise(exception, nullptr, 0);
            exception->pfnDeferredFillIn = FillLater;
            return DISP_E_EXCEPTION;
        case Undescribed:
            return Raise(exception, nullptr, static_cast<SCODE>(0x80041235));
        default:
            return AnswerAsPrinter(member, flags, params, result);
        }
    }

    HRESULT AnswerAsPrinter(DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result)
    {
        switch (member) {
        case ShowErr:
            return (flags & DISPATCH_PROPERTYPUT) ? S_OK : DISP_E_MEMBERNOTFOUND;
        case FactoryNumberStr:
            return SetText(result, L"0012345");
        case ModelFP:
            return SetText(result, L"ФП-01");
        case ExecProcFP:
            ReplyInArguments(params);
            [[fallthrough]];
        case FindFP:
        case InitFP:
        case CloseFP:
        case IdLastErr:
            V_VT(result) = VT_I4;
            V_I4(result) = 0;
            return S_OK;
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

    std::atomic<long> references_{1};
    VARIANT value_;
    LCID lookupLocale_ = 0;
    int lookups_ = 0;
    std::wstring lastCall_;
};

class TestDriverFactory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid != IID_IUnknown && iid != IID_IClassFactory) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* object = new (std::nothrow) TestDriver;
        if (!object)
            return E_OUTOFMEMORY;
        const HRESULT status = object->QueryInterface(iid, out);
        object->Release();
        return status;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

TestDriverFactory factory;

} // namespace

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID classId, REFIID iid, void** out)
{
    if (classId != TestDriverClass) {
        *out = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return factory.QueryInterface(iid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return liveObjects == 0 ? S_OK : S_FALSE; }

// How many objects of the server are alive: the tests' check that every reference is released.
extern "C" long STDAPICALLTYPE TestServerObjectCount() { return liveObjects; }
