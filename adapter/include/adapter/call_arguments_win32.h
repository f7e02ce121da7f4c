#pragma once

#include "adapter/com_error_win32.h"
#include "adapter/driver_library_win32.h"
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

// The arguments of one Invoke as the driver takes them: in the caller's order (DISPPARAMS holds them
// last first), every numeric type as a 32-bit NUMBER, a BSTR as TEXT in UTF-8, a BSTR by reference
// (or a VARIANT by reference holding one) as TEXT_REF, which keeps the caller's BSTR for the new value.
// Any other type throws ArgumentError: DISP_E_TYPEMISMATCH, or the conversion's own status.
class CallArguments {
public:
    explicit CallArguments(const DISPPARAMS& params);
    CallArguments(const CallArguments&) = delete;
    CallArguments& operator=(const CallArguments&) = delete;

    std::vector<talven_arg>& Wire() { return wire_; }

    // After a successful call: the new value the driver gave each text by reference, into its BSTR.
    void WriteBack(const std::vector<DriverText>& textsOut) const;

private:
    void Take(std::size_t index, VARIANT& source);

    std::vector<std::string> texts_; // what the wire's texts point into: sized once, never resized
    std::vector<talven_arg> wire_;
    std::vector<BSTR*> byReference_;
};

} // namespace talven::adapter
