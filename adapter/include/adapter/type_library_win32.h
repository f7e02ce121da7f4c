#pragma once

#include "adapter/operation_description_win32.h"

#include "base/windows_win32.h"
#include <oleauto.h>
#include <wrl/client.h>

#include <string>

namespace talven::adapter {

using Microsoft::WRL::ComPtr;

// The identities of a ProgID's type library, name-based like its class, so that registration and
// unregistration find them without a record: the library, its dispatch interface "IDriver" and its
// class "Driver" (the ProgID's class ID).
struct TypeLibraryIds {
    GUID library;
    GUID dispatchInterface;
    CLSID driverClass;
};
TypeLibraryIds TypeLibraryIdsOf(const std::wstring& progId);

// A type library of the described operations: the dispatch interface, each operation a member with
// the DISPID the adapter gives it (its place in the description, from 1), the arguments' names and
// kinds (NUMBER long, TEXT BSTR, TEXT_REF VARIANT* in/out), optional ones with their defaults, and
// the result's kind. Named after the ProgID (full stops become "_"). Kept in memory; SaveTypeLibrary
// writes it to `file`.
ComPtr<ICreateTypeLib2> BuildTypeLibrary(const DriverDescription& description, const std::wstring& progId,
                                         const std::wstring& file);
void SaveTypeLibrary(ICreateTypeLib2& library);

// The library's type information of the guid (the interface or the class).
ComPtr<ITypeInfo> TypeInfoOf(ICreateTypeLib2& library, const GUID& guid);

} // namespace talven::adapter
