#include "adapter/class_registration_win32.h"

#include "adapter/class_id_win32.h"
#include "adapter/com_error_win32.h"
#include "adapter/driver_file_win32.h"
#include "adapter/module_lifetime_win32.h"
#include "adapter/registry_key_win32.h"
#include "adapter/registry_scope_win32.h"
#include "adapter/type_library_registration_win32.h"

#include <utility>
#include <vector>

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
    RegistryKey::Create(scope.root, classKey + L"\\VersionIndependentProgID", scope.view)
        .SetText(nullptr, driverClass.progId);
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

// The keys a registration writes as they were before it, to be put back when it fails half-way: a
// registration that fails leaves what was registered before, working or not there at all.
class KeysBefore {
public:
    KeysBefore(const RegistryScope& scope, std::vector<std::wstring> paths) : scope_(scope)
    {
        for (std::wstring& path : paths) {
            std::optional<RegistryTree> tree = RegistryTree::Read(scope_.root, path, scope_.view);
            keys_.emplace_back(std::move(path), std::move(tree));
        }
    }

    void PutBack() const
    {
        for (const auto& [path, tree] : keys_) {
            DeleteRegistryTree(scope_.root, path, scope_.view);
            if (tree)
                tree->Write(scope_.root, path, scope_.view);
        }
    }

private:
    RegistryScope scope_;
    std::vector<std::pair<std::wstring, std::optional<RegistryTree>>> keys_;
};

void DeleteIfEmpty(const RegistryScope& scope, const std::wstring& path)
{
    const std::optional<RegistryKey> key = RegistryKey::Open(scope.root, path, scope.view);
    if (key && key->Empty())
        DeleteRegistryTree(scope.root, path, scope.view);
}

} // namespace

void RegisterDriverClass(const DriverClass& driverClass)
{
    RequireDriverFile(driverClass.driverPath);
    const RegistryScope scope = ScopeOf(driverClass.machine);
    const std::wstring classId = GuidText(ClassIdOfProgId(driverClass.progId));
    std::vector<std::wstring> keys = TypeLibraryKeys(scope, driverClass.progId);
    keys.push_back(scope.classes + driverClass.progId);
    keys.push_back(scope.classes + ClassKey(classId));
    const KeysBefore before(scope, std::move(keys));
    try {
        WriteDriverClass(scope, driverClass, classId);
    } catch (...) {
        try {
            before.PutBack();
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
        DeleteIfEmpty(scope, progIdKey);
    }
    // The folders of classes a registration may have made (a new profile has none): an empty one
    // means nothing, and COM makes it again when it needs it.
    for (const wchar_t* folder : {L"CLSID", L"Interface", L"TypeLib"})
        DeleteIfEmpty(scope, scope.classes + folder);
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
