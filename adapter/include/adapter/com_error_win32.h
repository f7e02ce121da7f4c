#pragma once

#include "base/windows_win32.h"
#include <oleauto.h>

#include <exception>
#include <new>
#include <string>

namespace talven::adapter {

// A failure inside the adapter, carrying the status COM's caller is to receive and, where the adapter
// can say more than the status does (the file it concerns), the text for the caller's error info.
class ComError : public std::exception {
public:
    explicit ComError(HRESULT code, std::wstring description = {})
        : code_(code), description_(std::move(description))
    {
    }
    HRESULT Code() const { return code_; }
    const std::wstring& Description() const { return description_; }
    const char* what() const noexcept override { return "COM call failed"; }

private:
    HRESULT code_;
    std::wstring description_;
};

inline ComError Win32Error(DWORD code) { return ComError(HRESULT_FROM_WIN32(code)); }

// The text as the caller's error info (GetErrorInfo), where callers of regsvr32's entry points and of
// CoCreateInstance find it.
inline void SetErrorText(const std::wstring& description)
{
    ICreateErrorInfo* create = nullptr;
    if (FAILED(CreateErrorInfo(&create)))
        return;
    create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
        SetErrorInfo(0, info);
        info->Release();
    }
    create->Release();
}

// The body of every COM entry point runs in here: no exception may cross into COM's caller, so each
// becomes the status it stands for.
template <typename Body>
HRESULT ComEntry(Body&& body) noexcept
{
    try {
        return body();
    } catch (const ComError& error) {
        if (!error.Description().empty())
            SetErrorText(error.Description());
        return error.Code();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception&) {
        return E_FAIL;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

} // namespace talven::adapter
