#pragma once

#include "adapter/com_error_win32.h"

#include "base/windows_win32.h"
#include <oleauto.h>

#include <string_view>

namespace talven::adapter {

// A VARIANT the adapter owns until it hands it over.
class OwnedVariant {
public:
    OwnedVariant() { VariantInit(&value_); }
    ~OwnedVariant() { VariantClear(&value_); }
    OwnedVariant(OwnedVariant&& other) noexcept : value_(other.Release()) {}
    OwnedVariant(const OwnedVariant&) = delete;
    OwnedVariant& operator=(const OwnedVariant&) = delete;
    OwnedVariant& operator=(OwnedVariant&&) = delete;

    VARIANT& Value() { return value_; }
    VARIANT Release()
    {
        const VARIANT value = value_;
        VariantInit(&value_);
        return value;
    }

private:
    VARIANT value_;
};

// A BSTR the adapter owns until it hands it over. Throws ComError(E_OUTOFMEMORY).
class OwnedBstr {
public:
    explicit OwnedBstr(std::wstring_view text)
        : value_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())))
    {
        if (!value_)
            throw ComError(E_OUTOFMEMORY);
    }
    ~OwnedBstr() { SysFreeString(value_); }
    OwnedBstr(const OwnedBstr&) = delete;
    OwnedBstr& operator=(const OwnedBstr&) = delete;

    BSTR Release()
    {
        const BSTR value = value_;
        value_ = nullptr;
        return value;
    }

private:
    BSTR value_;
};

} // namespace talven::adapter
