#pragma once

#include "adapter/com_error_win32.h"
#include "adapter/driver_library_win32.h"
#include "adapter/operation_description_win32.h"
#include "talven/driver.h"

#include "base/windows_win32.h"
#include <oleauto.h>

#include <string>
#include <vector>

namespace talven::adapter {

// An argument the driver cannot take, at its place in DISPPARAMS (for Invoke's puArgErr).
class ArgumentError : public ComError {
public:
    ArgumentError(HRESULT code, UINT position) : ComError(code), position_(position) {}
    UINT Position() const { return position_; }

private:
    UINT position_;
};

// The arguments of one Invoke as the driver takes them, in the caller's order (DISPPARAMS holds them
// last first).
//
// For a described operation each argument becomes the kind its parameter takes, as a typed COM server
// gets it: converted by VariantChangeTypeEx under the caller's locale (numbers to texts, texts to
// numbers), by value or by reference, or inside a VARIANT by reference. A reply parameter (TEXT_REF)
// passed by reference, an unassigned VARIANT too, keeps the caller's variable for the new value; by
// value it is a plain text. An omitted argument, or one missing at the end, takes the parameter's
// default; without one the call fails (DISP_E_PARAMNOTFOUND at its position, DISP_E_BADPARAMCOUNT at
// the end). A value that does not convert throws ArgumentError with the conversion's status,
// DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW; an object reference to no object (Nothing) is a
// DISP_E_TYPEMISMATCH too.
//
// For a name the driver does not describe the arguments go as they came: every numeric type as a
// 32-bit NUMBER, a BSTR as TEXT, a BSTR by reference (or a VARIANT by reference holding one, or
// unassigned) as TEXT_REF; any other type throws ArgumentError(DISP_E_TYPEMISMATCH).
class CallArguments {
public:
    // `params` describes the operation's arguments (a property's value for a put), or is null.
    CallArguments(const DISPPARAMS& call, LCID locale, const std::vector<ParamDescription>* params);
    CallArguments(const CallArguments&) = delete;
    CallArguments& operator=(const CallArguments&) = delete;

    std::vector<talven_arg>& Wire() { return wire_; }

    // After a successful call: the new value the driver gave each text by reference, into the caller's
    // variable.
    void WriteBack(const std::vector<DriverText>& textsOut) const;

private:
    // Where a reply goes: the caller's BSTR, or the caller's VARIANT.
    struct ReplyTarget {
        BSTR* text = nullptr;
        VARIANT* variant = nullptr;
        explicit operator bool() const { return text || variant; }
    };

    void TakeGiven(std::size_t index, VARIANT& source);
    void TakeAs(std::size_t index, VARIANT* source, const ParamDescription& param, LCID locale);
    void TakeDefault(std::size_t index, const ParamDescription& param, bool given);
    void SetText(std::size_t index, std::string text, std::int32_t kind);

    std::vector<std::string> texts_; // what the wire's texts point into: sized once, never resized
    std::vector<talven_arg> wire_;
    std::vector<ReplyTarget> replies_;
};

} // namespace talven::adapter
