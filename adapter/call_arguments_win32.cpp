#include "adapter/call_arguments_win32.h"

#include "adapter/owned_variant_win32.h"
#include "base/wide_text_win32.h"

#include <cstdlib>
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

// A VARIANT by reference stands for the variable it points at.
VARIANT* Unwrapped(VARIANT* value)
{
    if (value && V_VT(value) == (VT_VARIANT | VT_BYREF))
        value = V_VARIANTREF(value);
    if (!value || ((V_VT(value) & VT_BYREF) && !V_BYREF(value)))
        throw ComError(E_INVALIDARG);
    return value;
}

// VBScript's and VB's Nothing: an object reference to no object. It converts to no kind, where
// VariantChangeType would report it as a type no script handles (VBScript's error 458).
bool NoObject(const VARIANT& value)
{
    const VARTYPE type = V_VT(&value) & ~VT_BYREF;
    if (type != VT_DISPATCH && type != VT_UNKNOWN)
        return false;
    if (V_VT(&value) & VT_BYREF)
        return type == VT_DISPATCH ? !*V_DISPATCHREF(&value) : !*V_UNKNOWNREF(&value);
    return type == VT_DISPATCH ? !V_DISPATCH(&value) : !V_UNKNOWN(&value);
}

// How Automation marks an argument the caller left out.
bool Omitted(const VARIANT& value) { return V_VT(&value) == VT_ERROR && V_ERROR(&value) == DISP_E_PARAMNOTFOUND; }

OwnedVariant Converted(VARIANT& value, LCID locale, VARTYPE type)
{
    if (NoObject(value))
        throw ComError(DISP_E_TYPEMISMATCH);
    OwnedVariant converted;
    const HRESULT status = VariantChangeTypeEx(&converted.Value(), &value, locale, 0, type);
    if (FAILED(status))
        throw ComError(status);
    return converted;
}

} // namespace

CallArguments::CallArguments(const DISPPARAMS& call, LCID locale, const std::vector<ParamDescription>* params)
{
    const std::size_t count = params ? params->size() : call.cArgs;
    if (call.cArgs > count)
        throw ComError(DISP_E_BADPARAMCOUNT);
    texts_.resize(count);
    wire_.resize(count);
    replies_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (i >= call.cArgs) {
            TakeDefault(i, (*params)[i], false);
            continue;
        }
        const UINT position = call.cArgs - 1 - static_cast<UINT>(i);
        try {
            if (params)
                TakeAs(i, &call.rgvarg[position], (*params)[i], locale);
            else
                TakeGiven(i, call.rgvarg[position]);
        } catch (const ComError& error) {
            throw ArgumentError(error.Code(), position);
        }
    }
}

void CallArguments::SetText(std::size_t index, std::string text, std::int32_t kind)
{
    texts_[index] = std::move(text);
    wire_[index].kind = kind;
    wire_[index].text = texts_[index].c_str();
}

void CallArguments::TakeDefault(std::size_t index, const ParamDescription& param, bool given)
{
    if (!param.byDefault)
        throw ComError(given ? DISP_E_PARAMNOTFOUND : DISP_E_BADPARAMCOUNT);
    if (param.kind == TALVEN_ARG_NUMBER) {
        wire_[index].kind = TALVEN_ARG_NUMBER;
        wire_[index].number = static_cast<std::int32_t>(std::strtol(param.byDefault->c_str(), nullptr, 10));
    } else {
        SetText(index, *param.byDefault, TALVEN_ARG_TEXT);
    }
}

void CallArguments::TakeAs(std::size_t index, VARIANT* source, const ParamDescription& param, LCID locale)
{
    VARIANT* value = Unwrapped(source);
    if (Omitted(*value))
        return TakeDefault(index, param, true);
    if (param.kind == TALVEN_ARG_NUMBER) {
        OwnedVariant number = Converted(*value, locale, VT_I4);
        wire_[index].kind = TALVEN_ARG_NUMBER;
        wire_[index].number = V_I4(&number.Value());
        return;
    }
    ReplyTarget target;
    if (param.kind == TALVEN_ARG_TEXT_REF) {
        if (V_VT(value) == (VT_BSTR | VT_BYREF))
            target.text = V_BSTRREF(value);
        else if (value != source && !(V_VT(value) & VT_BYREF))
            target.variant = value;
    }
    std::string text;
    if (V_VT(value) != VT_EMPTY) {
        OwnedVariant converted = Converted(*value, locale, VT_BSTR);
        text = Utf8Of(V_BSTR(&converted.Value()));
    }
    SetText(index, std::move(text), target ? TALVEN_ARG_TEXT_REF : TALVEN_ARG_TEXT);
    replies_[index] = target;
}

void CallArguments::TakeGiven(std::size_t index, VARIANT& source)
{
    VARIANT* value = Unwrapped(&source);
    ReplyTarget target;
    if ((V_VT(value) == VT_BSTR || V_VT(value) == VT_EMPTY) && value != &source)
        target.variant = value;
    else if (V_VT(value) == (VT_BSTR | VT_BYREF))
        target.text = V_BSTRREF(value);

    if (target || V_VT(value) == VT_BSTR) {
        const BSTR text = target.text ? *target.text : V_VT(value) == VT_BSTR ? V_BSTR(value) : nullptr;
        SetText(index, Utf8Of(text), target ? TALVEN_ARG_TEXT_REF : TALVEN_ARG_TEXT);
        replies_[index] = target;
        return;
    }
    if (!Numeric(V_VT(value)))
        throw ComError(DISP_E_TYPEMISMATCH);
    OwnedVariant number = Converted(*value, LOCALE_USER_DEFAULT, VT_I4);
    wire_[index].kind = TALVEN_ARG_NUMBER;
    wire_[index].number = V_I4(&number.Value());
}

void CallArguments::WriteBack(const std::vector<DriverText>& textsOut) const
{
    for (std::size_t i = 0; i < replies_.size() && i < textsOut.size(); ++i) {
        const ReplyTarget& target = replies_[i];
        if (!target || !textsOut[i])
            continue;
        const std::wstring text = WideFromUtf8(textsOut[i].get());
        if (target.text) {
            if (!SysReAllocStringLen(target.text, text.data(), static_cast<UINT>(text.size())))
                throw ComError(E_OUTOFMEMORY);
            continue;
        }
        OwnedBstr reply(text);
        VariantClear(target.variant);
        V_VT(target.variant) = VT_BSTR;
        V_BSTR(target.variant) = reply.Release();
    }
}

} // namespace talven::adapter
