#pragma once

#include "base/wide_text_win32.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <memory>
#include <utility>
#include <string>
#include <vector>

namespace talven::testing {

// One argument of an Invoke as a COM caller builds it, by value or by reference to a variable the
// argument keeps alive.
class Argument {
public:
    static Argument I1(signed char v) { return Of(VT_I1, [&](VARIANT& x) { V_I1(&x) = static_cast<CHAR>(v); }); }
    static Argument I2(short v) { return Of(VT_I2, [&](VARIANT& x) { V_I2(&x) = v; }); }
    static Argument I4(LONG v) { return Of(VT_I4, [&](VARIANT& x) { V_I4(&x) = v; }); }
    static Argument I8(LONGLONG v) { return Of(VT_I8, [&](VARIANT& x) { V_I8(&x) = v; }); }
    static Argument UI8(ULONGLONG v) { return Of(VT_UI8, [&](VARIANT& x) { V_UI8(&x) = v; }); }
    static Argument R8(double v) { return Of(VT_R8, [&](VARIANT& x) { V_R8(&x) = v; }); }
    static Argument Date(DATE v) { return Of(VT_DATE, [&](VARIANT& x) { V_DATE(&x) = v; }); }
    // In ten-thousandths, as Currency keeps it.
    static Argument Currency(LONGLONG v) { return Of(VT_CY, [&](VARIANT& x) { V_CY(&x).int64 = v; }); }
    static Argument Decimal(double v)
    {
        Argument a = Of(VT_EMPTY, [](VARIANT&) {});
        VarDecFromR8(v, &V_DECIMAL(&a.s_->passed));
        V_VT(&a.s_->passed) = VT_DECIMAL;
        return a;
    }
    static Argument Boolean(bool v) { return Of(VT_BOOL, [&](VARIANT& x) { V_BOOL(&x) = v ? VARIANT_TRUE : VARIANT_FALSE; }); }
    static Argument Text(const wchar_t* v) { return Of(VT_BSTR, [&](VARIANT& x) { V_BSTR(&x) = SysAllocString(v); }); }
    static Argument Empty() { return Of(VT_EMPTY, [](VARIANT&) {}); }
    static Argument Null() { return Of(VT_NULL, [](VARIANT&) {}); }
    // VBScript's and VB's Nothing: an object reference to no object.
    static Argument Nothing() { return Of(VT_DISPATCH, [](VARIANT& x) { V_DISPATCH(&x) = nullptr; }); }
    // What Automation passes for an argument the caller left out.
    static Argument Missing() { return Of(VT_ERROR, [](VARIANT& x) { V_ERROR(&x) = DISP_E_PARAMNOTFOUND; }); }
    static Argument ByteByReference(BYTE v)
    {
        Argument a = Empty();
        a.s_->byte = v;
        V_VT(&a.s_->passed) = VT_UI1 | VT_BYREF;
        V_UI1REF(&a.s_->passed) = &a.s_->byte;
        return a;
    }
    static Argument TextByReference(const wchar_t* v) { return Text(v).AsBstrReference(); }
    static Argument VariantByReference(const Argument& inner) { return Argument(inner.Copy()).Reference(); }

    // This value as a BSTR variable, passed by reference.
    Argument AsBstrReference()
    {
        // Needs a BSTR held by value. Ownership moves to text, and passed then only points at it.
        s_->text = V_BSTR(&s_->passed);
        V_VT(&s_->passed) = VT_BSTR | VT_BYREF;
        V_BSTRREF(&s_->passed) = &s_->text;
        return *this;
    }
    // This value as a Variant variable, passed by reference (unless it is a BSTR variable already).
    Argument Reference()
    {
        if (V_VT(&s_->passed) == (VT_BSTR | VT_BYREF))
            return *this;
        // A bitwise move: variable now owns the value, and passed is overwritten without being
        // cleared, so nothing is freed twice.
        s_->variable = s_->passed;
        V_VT(&s_->passed) = VT_VARIANT | VT_BYREF;
        V_VARIANTREF(&s_->passed) = &s_->variable;
        return *this;
    }
    // What the variable holds now, as text; "<type N>" for anything else.
    std::string TextOf() const
    {
        if (V_VT(&s_->passed) == (VT_BSTR | VT_BYREF))
            return Utf8FromWide(s_->text ? s_->text : L"");
        // For an argument passed by value the variable is still VT_EMPTY, so I4(5) gives "<type
        // 0>", while I4(5).Reference() gives "<type 3>".
        if (V_VT(&s_->variable) == VT_BSTR)
            return Utf8FromWide(V_BSTR(&s_->variable));
        return "<type " + std::to_string(V_VT(&s_->variable)) + ">";
    }
    // A shallow copy for the callee to read. It must not be cleared, and it holds only while some
    // Argument sharing this storage lives.
    VARIANT Passed() const { return s_->passed; }

private:
    struct Storage {
        Storage()
        {
            VariantInit(&passed);
            VariantInit(&variable);
        }
        ~Storage()
        {
            // A by-reference VARIANT owns nothing; what it points at is released below through
            // variable or text.
            if (!(V_VT(&passed) & VT_BYREF))
                VariantClear(&passed);
            VariantClear(&variable);
            SysFreeString(text);
        }
        // A copy would own the same BSTR and point into the first one's fields.
        Storage(const Storage&) = delete;
        Storage& operator=(const Storage&) = delete;
        VARIANT passed;
        VARIANT variable;
        BSTR text = nullptr;
        BYTE byte = 0;
    };

    // Takes over whatever the VARIANT owns; the caller must not clear it.
    explicit Argument(VARIANT value) : s_(std::make_shared<Storage>()) { s_->passed = value; }
    template <typename Fill>
    static Argument Of(VARTYPE type, Fill fill)
    {
        VARIANT value;
        VariantInit(&value);
        V_VT(&value) = type;
        fill(value);
        return Argument(value);
    }
    VARIANT Copy() const
    {
        VARIANT copy;
        VariantInit(&copy);
        VariantCopy(&copy, &s_->passed);
        return copy;
    }

    std::shared_ptr<Storage> s_;
};

// What one Invoke gave back.
struct Invoked {
    HRESULT status = E_UNEXPECTED;
    UINT argumentError = 99;
    std::string text;        // a BSTR result
    LONG number = 0;         // a long result
    std::string description; // an exception's
};

// An object of a registered ProgID, called through IDispatch itself.
class DispatchCaller {
public:
    // The object asked for as IDispatch, or as the interface named (early binding asks for its own).
    explicit DispatchCaller(const wchar_t* progId, const IID& iid = IID_IDispatch)
    {
        CLSID classId{};
        EXPECT_EQ(CLSIDFromProgID(progId, &classId), S_OK);
        EXPECT_EQ(CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&dispatch_)),
                  S_OK);
    }
    ~DispatchCaller()
    {
        if (dispatch_)
            dispatch_->Release();
    }
    DispatchCaller(const DispatchCaller&) = delete;
    DispatchCaller& operator=(const DispatchCaller&) = delete;

    IDispatch* operator->() const { return dispatch_; }

    DISPID IdOf(const wchar_t* name) const
    {
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
        return id;
    }

    // A method call, the arguments in the caller's order, then the named ones with their DISPIDs.
    Invoked Call(const wchar_t* name, std::vector<Argument> arguments, LCID locale = 0x0409,
                 std::vector<std::pair<DISPID, Argument>> named = {}) const
    {
        std::vector<VARIANT> lastFirst;
        std::vector<DISPID> namedIds;
        for (const auto& [id, argument] : named) {
            lastFirst.push_back(argument.Passed());
            namedIds.push_back(id);
        }
        for (auto i = arguments.rbegin(); i != arguments.rend(); ++i)
            lastFirst.push_back(i->Passed());
        DISPPARAMS params{lastFirst.data(), namedIds.empty() ? nullptr : namedIds.data(),
                          static_cast<UINT>(lastFirst.size()), static_cast<UINT>(namedIds.size())};
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO exception{};
        Invoked invoked;
        invoked.status = dispatch_->Invoke(IdOf(name), IID_NULL, locale, DISPATCH_METHOD, &params, &result, &exception,
                                           &invoked.argumentError);
        if (V_VT(&result) == VT_BSTR)
            invoked.text = Utf8FromWide(V_BSTR(&result));
        if (V_VT(&result) == VT_I4)
            invoked.number = V_I4(&result);
        if (exception.bstrDescription)
            invoked.description = Utf8FromWide(exception.bstrDescription);
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
        VariantClear(&result);
        return invoked;
    }

private:
    IDispatch* dispatch_ = nullptr;
};

} // namespace talven::testing
