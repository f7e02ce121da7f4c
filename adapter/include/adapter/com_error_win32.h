#pragma once

#include "base/windows_win32.h"

#include <exception>
#include <new>

namespace talven::adapter {

// A failure inside the adapter, carrying the status COM's caller is to receive.
class ComError : public std::exception {
public:
    explicit ComError(HRESULT code) : code_(code) {}
    HRESULT Code() const { return code_; }
    const char* what() const noexcept override { return "COM call failed"; }

private:
    HRESULT code_;
};

inline ComError Win32Error(DWORD code) { return ComError(HRESULT_FROM_WIN32(code)); }

// The body of every COM entry point runs in here: no exception may cross into COM's caller, so each
// becomes the status it stands for.
template <typename Body>
HRESULT ComEntry(Body&& body) noexcept
{
    try {
        return body();
    } catch (const ComError& error) {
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
