#include "adapter/type_library_registration_win32.h"

#include "adapter/class_id_win32.h"
#include "adapter/com_error_win32.h"
#include "adapter/driver_library_win32.h"
#include "adapter/module_lifetime_win32.h"
#include "adapter/registry_key_win32.h"
#include "adapter/type_library_win32.h"
#include "base/user_folders.h"
#include "base/wide_text_win32.h"

#include <optional>

namespace talven::adapter {
namespace {

std::wstring LibraryKey(const RegistryScope& scope, const std::wstring& progId)
{
    return scope.classes + L"TypeLib\\" + GuidText(TypeLibraryIdsOf(progId).library);
}

std::wstring InterfaceKey(const RegistryScope& scope, const std::wstring& progId)
{
    return scope.classes + L"Interface\\" + GuidText(TypeLibraryIdsOf(progId).dispatchInterface);
}

// PSDispatch: the system's proxy and stub for any dispatch interface, which a call from another
// apartment (a .NET worker thread) goes through.
constexpr const wchar_t* DispatchMarshaller = L"{00020420-0000-0000-C000-000000000046}";

void RegisterInterface(const RegistryScope& scope, const std::wstring& progId, const std::wstring& library)
{
    const std::wstring key = InterfaceKey(scope, progId);
    RegistryKey::Create(scope.root, key, scope.view).SetText(nullptr, L"IDriver");
    RegistryKey::Create(scope.root, key + L"\\ProxyStubClsid", scope.view).SetText(nullptr, DispatchMarshaller);
    RegistryKey::Create(scope.root, key + L"\\ProxyStubClsid32", scope.view).SetText(nullptr, DispatchMarshaller);
    RegistryKey typeLib = RegistryKey::Create(scope.root, key + L"\\TypeLib", scope.view);
    typeLib.SetText(nullptr, library);
    typeLib.SetText(L"Version", L"1.0");
}

// Beside the adapter for the machine; the user's own folder otherwise, where the user may write.
std::wstring LibraryFile(const RegistryScope& scope, const std::wstring& progId)
{
    std::wstring folder;
    if (scope.root == HKEY_LOCAL_MACHINE) {
        const std::wstring adapter = ModulePath();
        folder = adapter.substr(0, adapter.find_last_of(L"\\/") + 1);
    } else {
        folder = WideFromUtf8(UserDataHome()) + L"\\talven\\";
        if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            throw Win32Error(GetLastError());
    }
    return folder + progId + L"." + OwnWidth + L".tlb";
}

std::optional<DriverDescription> DescriptionOf(const std::wstring& driverPath)
{
    try {
        DriverLibrary library(driverPath);
        if (library.Description().empty())
            return std::nullopt;
        return library.Description();
    } catch (const ComError&) {
        return std::nullopt;
    }
}

} // namespace

void RegisterTypeLibrary(const RegistryScope& scope, const DriverClass& driverClass, const std::wstring& classKey)
{
    const std::optional<DriverDescription> description = DescriptionOf(driverClass.driverPath);
    if (!description)
        return;
    const std::wstring file = LibraryFile(scope, driverClass.progId);
    const ComPtr<ICreateTypeLib2> built = BuildTypeLibrary(*description, driverClass.progId, file);
    const std::wstring library = GuidText(TypeLibraryIdsOf(driverClass.progId).library);
    const std::wstring key = LibraryKey(scope, driverClass.progId) + L"\\1.0";
    RegistryKey::Create(scope.root, key, scope.view).SetText(nullptr, driverClass.progId + L" (TALVEN driver)");
    RegistryKey::Create(scope.root, key + L"\\FLAGS", scope.view).SetText(nullptr, L"0");
    RegistryKey::Create(scope.root, key + L"\\HELPDIR", scope.view)
        .SetText(nullptr, file.substr(0, file.find_last_of(L'\\')));
    RegistryKey::Create(scope.root, key + L"\\0\\" + OwnWidth, scope.view).SetText(nullptr, file);
    RegisterInterface(scope, driverClass.progId, library);
    RegistryKey::Create(scope.root, classKey + L"\\TypeLib", scope.view).SetText(nullptr, library);
    RegistryKey::Create(scope.root, classKey + L"\\Version", scope.view).SetText(nullptr, L"1.0");
    // Last: a library another program has open (an IDE that reads it) cannot be written, and every
    // key written before is put back (RegisterDriverClass).
    SaveTypeLibrary(*built.Get());
}

void UnregisterTypeLibrary(const RegistryScope& scope, const std::wstring& progId)
{
    const std::wstring library = LibraryKey(scope, progId);
    const std::wstring width = library + L"\\1.0\\0\\" + OwnWidth;
    if (const std::optional<RegistryKey> key = RegistryKey::Open(scope.root, width, scope.view)) {
        if (const std::optional<std::wstring> file = key->Text(nullptr)) {
            DeleteFileW(file->c_str());
            // The user's folder that registration made for it goes too, unless something else is in it.
            if (scope.root == HKEY_CURRENT_USER)
                RemoveDirectoryW(file->substr(0, file->find_last_of(L'\\')).c_str());
        }
    }
    DeleteRegistryTree(scope.root, width, scope.view);
    const std::optional<RegistryKey> widths = RegistryKey::Open(scope.root, library + L"\\1.0\\0", scope.view);
    if (!widths || !widths->HasSubkeys()) {
        DeleteRegistryTree(scope.root, library, scope.view);
        DeleteRegistryTree(scope.root, InterfaceKey(scope, progId), scope.view);
    }
}

std::vector<std::wstring> TypeLibraryKeys(const RegistryScope& scope, const std::wstring& progId)
{
    return {LibraryKey(scope, progId), InterfaceKey(scope, progId)};
}

} // namespace talven::adapter
