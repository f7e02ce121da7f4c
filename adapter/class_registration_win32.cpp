#include "adapter/class_registration_win32.h"

#include "adapter/class_id_win32.h"
#include "adapter/com_error_win32.h"
#include "adapter/module_lifetime_win32.h"
#include "adapter/registry_key_win32.h"

namespace talven::adapter {
namespace {

const std::wstring UserClasses = L"Software\\Classes\\";
constexpr const wchar_t* DriverValue = L"TalvenDriver";

std::wstring ClassKey(const std::wstring& classId) { return L"CLSID\\" + classId; }

void RequireFile(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        throw Win32Error(ERROR_FILE_NOT_FOUND);
}

void WriteDriverClass(const DriverClass& driverClass, const std::wstring& classId)
{
    RegistryKey::Create(HKEY_CURRENT_USER, UserClasses + driverClass.progId + L"\\CLSID").SetText(nullptr, classId);
    const std::wstring classKey = UserClasses + ClassKey(classId);
    RegistryKey key = RegistryKey::Create(HKEY_CURRENT_USER, classKey);
    key.SetText(nullptr, driverClass.progId);
    key.SetText(DriverValue, driverClass.driverPath);
    RegistryKey::Create(HKEY_CURRENT_USER, classKey + L"\\ProgID").SetText(nullptr, driverClass.progId);
    RegistryKey server = RegistryKey::Create(HKEY_CURRENT_USER, classKey + L"\\InprocServer32");
    server.SetText(nullptr, ModulePath());
    server.SetText(L"ThreadingModel", L"Apartment");
}

} // namespace

void RegisterDriverClass(const DriverClass& driverClass)
{
    RequireFile(driverClass.driverPath);
    try {
        WriteDriverClass(driverClass, GuidText(ClassIdOfProgId(driverClass.progId)));
    } catch (...) {
        try {
            UnregisterDriverClass(driverClass.progId);
        } catch (const ComError&) {
            // The registration's own failure is the one to report.
        }
        throw;
    }
}

void UnregisterDriverClass(const std::wstring& progId)
{
    const std::wstring classId = GuidText(ClassIdOfProgId(progId));
    const std::wstring progIdKey = UserClasses + progId;
    const std::optional<RegistryKey> named = RegistryKey::Open(HKEY_CURRENT_USER, progIdKey + L"\\CLSID");
    if (named && named->Text(nullptr) == classId) {
        DeleteRegistryTree(HKEY_CURRENT_USER, progIdKey + L"\\CLSID");
        const std::optional<RegistryKey> rest = RegistryKey::Open(HKEY_CURRENT_USER, progIdKey);
        if (rest && rest->Empty())
            DeleteRegistryTree(HKEY_CURRENT_USER, progIdKey);
    }
    DeleteRegistryTree(HKEY_CURRENT_USER, UserClasses + ClassKey(classId));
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
