#include "adapter/class_registration_win32.h"

#include "adapter/class_id_win32.h"
#include "adapter/com_error_win32.h"
#include "adapter/driver_file_win32.h"
#include "adapter/module_lifetime_win32.h"
#include "adapter/registry_key_win32.h"
#include "adapter/registry_scope_win32.h"
#include "adapter/type_library_registration_win32.h"

namespace talven::adapter {
namespace {

constexpr const wchar_t* DriverValue = L"TalvenDriver";

std::wstring ClassKey(const std::wstring& classId) { return L"CLSID\\" + classId; }

void WriteDriverClass(const RegistryScope& scope, const DriverClass& driverClass, const std::wstring& classId)
{
    RegistryKey::Create(scope.root, scope.classes + driverClass.progId + L"\\CLSID", scope.view)
        .SetText(nullptr, classId);
    const std::wstring classKey = scope.classes + ClassKey(classId);
    RegistryKey key = RegistryKey::Create(scope.root, classKey, scope.view);
    key.SetText(nullptr, driverClass.progId);
    key.SetText(DriverValue, driverClass.driverPath);
    RegistryKey::Create(scope.root, classKey + L"\\ProgID", scope.view).SetText(nullptr, driverClass.progId);
    RegistryKey::Create(scope.root, classKey + L"\\InprocServer32", scope.view).SetText(nullptr, ModulePath());
    RegisterTypeLibrary(scope, driverClass, classKey);
}

// The ProgID key is one for both widths (the registry does not split it), the class key one per
// width: the ProgID stays while the other width's adapter still serves its class.
bool OtherWidthServes(const RegistryScope& scope, const std::wstring& classId)
{
    if (OtherView == scope.view)
        return false;
    return RegistryKey::Open(scope.root, scope.classes + ClassKey(classId) + L"\\InprocServer32", OtherView)
        .has_value();
}

} // namespace

void RegisterDriverClass(const DriverClass& driverClass)
{
    RequireDriverFile(driverClass.driverPath);
    const RegistryScope scope = ScopeOf(driverClass.machine);
    try {
        WriteDriverClass(scope, driverClass, GuidText(ClassIdOfProgId(driverClass.progId)));
    } catch (...) {
        try {
            UnregisterDriverClass(driverClass.progId, driverClass.machine);
        } catch (const ComError&) {
            // The registration's own failure is the one to report.
        }
        throw;
    }
}

void UnregisterDriverClass(const std::wstring& progId, bool machine)
{
    const RegistryScope scope = ScopeOf(machine);
    const std::wstring classId = GuidText(ClassIdOfProgId(progId));
    UnregisterTypeLibrary(scope, progId);
    DeleteRegistryTree(scope.root, scope.classes + ClassKey(classId), scope.view);
    if (OtherWidthServes(scope, classId))
        return;
    const std::wstring progIdKey = scope.classes + progId;
    const std::optional<RegistryKey> named = RegistryKey::Open(scope.root, progIdKey + L"\\CLSID", scope.view);
    if (named && named->Text(nullptr) == classId) {
        DeleteRegistryTree(scope.root, progIdKey + L"\\CLSID", scope.view);
        const std::optional<RegistryKey> rest = RegistryKey::Open(scope.root, progIdKey, scope.view);
        if (rest && rest->Empty())
            DeleteRegistryTree(scope.root, progIdKey, scope.view);
    }
}

std::optional<DriverClass> RegisteredDriverClass(const CLSID& classId)
{
    const std::wstring classKey = ClassKey(GuidText(classId));
    const std::optional<RegistryKey> key = RegistryKey::Open(HKEY_CLASSES_ROOT, classKey);
    const std::optional<RegistryKey> progIdKey = RegistryKey::Open(HKEY_CLASSES_ROOT, classKey + L"\\ProgID");
    if (!key || !progIdKey)
        return std::nullopt;
    std::optional<std::wstring> progId = progIdKey->Text(nullptr);
    std::optional<std::wstring> driver = key->Text(DriverValue);
    if (!progId || !driver || !ValidProgId(*progId) || ClassIdOfProgId(*progId) != classId)
        return std::nullopt;
    return DriverClass{std::move(*progId), std::move(*driver)};
}

} // namespace talven::adapter
