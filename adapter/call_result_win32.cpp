#include "adapter/call_result_win32.h"

#include "base/wide_text_win32.h"

namespace talven::adapter {

OwnedVariant ResultVariant(const DriverAnswer& answer)
{
    OwnedVariant result;
    VARIANT& value = result.Value();
    switch (answer.kind) {
    case TALVEN_RESULT_EMPTY:
        break;
    case TALVEN_RESULT_NUMBER:
        V_VT(&value) = VT_I4;
        V_I4(&value) = answer.number;
        break;
    case TALVEN_RESULT_TEXT:
        V_BSTR(&value) = OwnedBstr(WideFromUtf8(answer.text ? answer.text.get() : "")).Release();
        V_VT(&value) = VT_BSTR;
        break;
    case TALVEN_RESULT_NULL:
        V_VT(&value) = VT_NULL;
        break;
    default:
        throw ComError(DISP_E_BADVARTYPE);
    }
    return result;
}

void FillException(EXCEPINFO& info, const std::wstring& progId, const char* description, HRESULT code)
{
    OwnedBstr source(progId);
    OwnedBstr text(WideFromUtf8(description ? description : ""));
    info = EXCEPINFO{};
    info.scode = code;
    info.bstrSource = source.Release();
    info.bstrDescription = text.Release();
}

// A code that is no failure (its severity bit clear) would tell the caller the call succeeded and
// send it reading a result the driver never gave.
HRESULT FailureStatus(std::uint32_t code)
{
    const auto status = static_cast<HRESULT>(code);
    return FAILED(status) ? status : E_FAIL;
}

} // namespace talven::adapter
