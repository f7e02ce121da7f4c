#include "adapter/call_arguments_win32.h"

#include "adapter/owned_variant_win32.h"
#include "base/wide_text_win32.h"

#include <string_view>

namespace talven::adapter {
namespace {

bool Numeric(VARTYPE type)
{
    switch (type & ~VT_BYREF) {
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8: case VT_UINT:
    case VT_BOOL: case VT_R4: case VT_R8: case VT_CY: case VT_DECIMAL:
        return true;
    default:
        return false;
    }
}

std::string Utf8Of(BSTR text) { return Utf8FromWide(std::wstring_view(text, SysStringLen(text))); }

} // namespace

CallArguments::CallArguments(const DISPPARAMS& params)
    : texts_(params.cArgs), wire_(params.cArgs), byReference_(params.cArgs)
{
    for (UINT i = 0; i < params.cArgs; ++i) {
        const UINT position = params.cArgs - 1 - i;
        try {
            Take(i, params.rgvarg[position]);
        } catch (const ComError& error) {
            throw ArgumentError(error.Code(), position);
        }
    }
}

void CallArguments::Take(std::size_t index, VARIANT& source)
{
    talven_arg& arg = wire_[index];
    VARIANT* value = &source;
    if (V_VT(value) == (VT_VARIANT | VT_BYREF))
        value = V_VARIANTREF(value);
    if (!value || ((V_VT(value) & VT_BYREF) && !V_BYREF(value)))
        throw ComError(E_INVALIDARG);
    if (V_VT(value) == VT_BSTR && value != &source)
        byReference_[index] = &V_BSTR(value);
    else if (V_VT(value) == (VT_BSTR | VT_BYREF))
        byReference_[index] = V_BSTRREF(value);

    if (byReference_[index] || V_VT(value) == VT_BSTR) {
        texts_[index] = Utf8Of(byReference_[index] ? *byReference_[index] : V_BSTR(value));
        arg.kind = byReference_[index] ? TALVEN_ARG_TEXT_REF : TALVEN_ARG_TEXT;
        arg.text = texts_[index].c_str();
        return;
    }
    if (!Numeric(V_VT(value)))
        throw ComError(DISP_E_TYPEMISMATCH);
    OwnedVariant number;
    const HRESULT status = VariantChangeType(&number.Value(), value, 0, VT_I4);
    if (FAILED(status))
        throw ComError(status);
    arg.kind = TALVEN_ARG_NUMBER;
    arg.number = V_I4(&number.Value());
}

void CallArguments::WriteBack(const std::vector<DriverText>& textsOut) const
{
    for (std::size_t i = 0; i < byReference_.size() && i < textsOut.size(); ++i) {
        if (!byReference_[i] || !textsOut[i])
            continue;
        const std::wstring text = WideFromUtf8(textsOut[i].get());
        if (!SysReAllocStringLen(byReference_[i], text.data(), static_cast<UINT>(text.size())))
            throw ComError(E_OUTOFMEMORY);
    }
}

} // namespace talven::adapter
