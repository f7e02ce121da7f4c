#include "exchange/exchange_trust.h"
#include "exchange/exchange_trust_win32.h"

#include "base/error.h"
#include "base/wide_text_win32.h"

#include "base/windows_win32.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace talven {
namespace {

// Rights that let an account change what a folder or a file holds, or who may: add, write, remove,
// rename, re-permit, take over.
constexpr DWORD WriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                              WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
// What lets an account swap a folder on the way for one of its own: remove or rename what it holds,
// or the folder itself, or change who may. Adding a folder beside the way changes nothing on it.
constexpr DWORD ReplaceRights = FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_ALL;

// The installer's service (TrustedInstaller), which owns the system's own folders.
constexpr const wchar_t* InstallerServiceSid = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

std::string SidText(PSID sid)
{
    wchar_t* text = nullptr;
    std::string sidText = "?";
    if (ConvertSidToStringSidW(sid, &text)) {
        sidText = Utf8FromWide(text);
        LocalFree(text);
    }
    return sidText;
}

// "DOMAIN\name" and "name" of an account; its SID as text when the system knows no name for it.
std::pair<std::string, std::string> AccountNames(PSID sid)
{
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameSize = 256;
    DWORD domainSize = 256;
    SID_NAME_USE use{};
    if (LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) {
        const std::string qualified = domainSize > 0 ? Utf8FromWide(domain) + "\\" + Utf8FromWide(name) : Utf8FromWide(name);
        return {qualified, Utf8FromWide(name)};
    }
    const std::string text = SidText(sid);
    return {text, text};
}

bool SameAccountName(const std::string& a, const std::string& b)
{
    return CompareStringOrdinal(WideFromUtf8(a).c_str(), -1, WideFromUtf8(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool NamedBy(PSID sid, const std::string& setting)
{
    if (setting.empty())
        return false;
    const auto [qualified, name] = AccountNames(sid);
    return SameAccountName(setting, qualified) || SameAccountName(setting, name);
}

bool IsEveryone(PSID sid)
{
    return IsWellKnownSid(sid, WinWorldSid) || IsWellKnownSid(sid, WinAuthenticatedUserSid) ||
           IsWellKnownSid(sid, WinBuiltinUsersSid);
}

bool IsSystemSide(PSID sid)
{
    return IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
           SidText(sid) == Utf8FromWide(InstallerServiceSid);
}

// The owner's right over its own file, and the stand-in a new file's owner takes the rights of.
bool IsOwnersStandIn(PSID sid)
{
    return IsWellKnownSid(sid, WinCreatorOwnerSid) || IsWellKnownSid(sid, WinCreatorOwnerRightsSid);
}

// An account that the access list lets have one of the rights, and that the rules do not trust.
struct Untrusted {
    std::string name;
    std::string sid;
    DWORD rights = 0;
    bool inherited = false; // from the folder above: /inheritance:r takes it away
};

std::optional<Untrusted> UntrustedWriter(PSECURITY_DESCRIPTOR descriptor, const TrustedWriters& writers, DWORD rights)
{
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL list = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted) || !present || !list)
        return Untrusted{"Everyone", "S-1-1-0", GENERIC_ALL, false}; // no access list: everyone may do everything
    for (DWORD index = 0; index < list->AceCount; ++index) {
        void* entry = nullptr;
        if (!GetAce(list, index, &entry))
            continue;
        const auto* header = static_cast<ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if (!(allowed->Mask & rights) || EqualSid(sid, const_cast<void*>(writers.userSid)) || IsSystemSide(sid) ||
            IsOwnersStandIn(sid))
            continue;
        if (!IsEveryone(sid) && (NamedBy(sid, writers.account) || NamedBy(sid, writers.group)))
            continue;
        return Untrusted{AccountNames(sid).second, SidText(sid), allowed->Mask, (header->AceFlags & INHERITED_ACE) != 0};
    }
    return std::nullopt;
}

std::string OwnerName(PSECURITY_DESCRIPTOR descriptor)
{
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || !owner || !IsValidSid(owner))
        return "?";
    return AccountNames(owner).second;
}

// Whether the descriptor's owner is the user, the system's side, or (where allowed) the named writer;
// nothing when the owner cannot be read.
std::optional<bool> TrustedOwner(PSECURITY_DESCRIPTOR descriptor, const TrustedWriters& writers, bool writerAllowed)
{
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || !owner || !IsValidSid(owner))
        return std::nullopt;
    return EqualSid(owner, const_cast<void*>(writers.userSid)) || IsSystemSide(owner) ||
           (writerAllowed && NamedBy(owner, writers.account));
}

std::string Rights(DWORD mask)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(mask));
    return text;
}

// icacls that leaves a folder to the system, the Administrators, the user and the named writers, and
// passes the same on to what is made in it.
std::string FolderRemedy(const std::string& folder, const TrustedWriters& writers, const std::optional<Untrusted>& writer)
{
    const std::string user = AccountNames(const_cast<void*>(writers.userSid)).first;
    std::string remedy = "icacls \"" + folder + "\" /inheritance:r /grant:r \"*S-1-5-18:(OI)(CI)F\" " +
                         "\"*S-1-5-32-544:(OI)(CI)F\" \"" + user + ":(OI)(CI)M\"";
    for (const std::string& named : {writers.account, writers.group})
        remedy += named.empty() ? "" : " \"" + named + ":(OI)(CI)M\"";
    if (writer && !writer->inherited)
        remedy += " && icacls \"" + folder + "\" /remove:g *" + writer->sid;
    return remedy;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? path : path.substr(0, separator);
}

struct HandleCloser {
    void operator()(void* handle) const { CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

struct LocalFreer {
    void operator()(void* memory) const { LocalFree(memory); }
};
using OwnedDescriptor = std::unique_ptr<void, LocalFreer>;

// The running user's SID, from the process token.
std::vector<unsigned char> UserSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        throw Error("Cannot read the user of the process");
    const OwnedHandle owned(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        throw Error("Cannot read the user of the process");
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    const auto* first = static_cast<unsigned char*>(sid);
    return {first, first + GetLengthSid(sid)};
}

// Opened for reading its attributes and security only; flags add FILE_FLAG_OPEN_REPARSE_POINT where
// a reparse point is to be seen as itself.
OwnedHandle OpenForChecks(const std::string& path, DWORD flags)
{
    HANDLE handle = CreateFileW(WideFromUtf8(path).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags,
                                nullptr);
    return OwnedHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

bool IsReparsePoint(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION information{};
    return GetFileInformationByHandle(handle, &information) &&
           (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

OwnedDescriptor SecurityOf(HANDLE handle)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return nullptr;
    return OwnedDescriptor(descriptor);
}

// Where the opened folder really lies ("C:\a\b", "\\server\share\a"): the folders above it are those
// of that path, whatever links the given path went through.
std::string FinalPath(HANDLE folder)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(folder, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return {};
        if (length < buffer.size()) {
            std::wstring path(buffer.data(), length);
            if (path.rfind(L"\\\\?\\UNC\\", 0) == 0)
                path = L"\\\\" + path.substr(8);
            else if (path.rfind(L"\\\\?\\", 0) == 0)
                path = path.substr(4);
            return Utf8FromWide(path);
        }
        buffer.resize(length + 1);
    }
}

// The folders above the final path, from its root ("C:\", "\\server\share\") down.
std::vector<std::string> FoldersAbove(const std::string& path)
{
    std::size_t rootEnd = 0;
    if (path.rfind("\\\\", 0) == 0) {
        const std::size_t share = path.find('\\', 2);
        const std::size_t end = share == std::string::npos ? std::string::npos : path.find('\\', share + 1);
        rootEnd = end == std::string::npos ? path.size() : end + 1;
    } else {
        rootEnd = path.size() >= 3 && path[1] == ':' ? 3 : 0;
    }
    std::vector<std::string> folders;
    if (rootEnd == 0 || rootEnd >= path.size())
        return folders;
    folders.push_back(path.substr(0, rootEnd));
    for (std::size_t next = path.find('\\', rootEnd); next != std::string::npos; next = path.find('\\', next + 1))
        folders.push_back(path.substr(0, next));
    return folders;
}

void CheckAncestors(HANDLE folderHandle, const std::string& folder, const TrustedWriters& writers)
{
    const std::string final = FinalPath(folderHandle);
    if (final.empty())
        throw Error("Каталог обмена " + folder + ": не удаётся узнать, где он лежит");
    for (const std::string& ancestor : FoldersAbove(final)) {
        const OwnedHandle handle = OpenForChecks(ancestor, FILE_FLAG_BACKUP_SEMANTICS);
        const OwnedDescriptor descriptor = handle ? SecurityOf(handle.get()) : nullptr;
        if (!descriptor)
            throw Error("Каталог " + ancestor + " на пути к каталогу обмена: права доступа не читаются");
        if (std::string refusal = AncestorRefusal(ancestor, descriptor.get(), writers); !refusal.empty())
            throw Error(refusal);
    }
}

void CheckFolder(const std::string& folder, const TrustedWriters& writers)
{
    const OwnedHandle handle = OpenForChecks(folder, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    if (!handle)
        throw Error("Каталог обмена " + folder + " не открывается");
    if (IsReparsePoint(handle.get()))
        throw Error("Каталог обмена " + folder +
                    " является символической ссылкой: укажите в TALVEN сам каталог, а не ссылку на него");
    CheckAncestors(handle.get(), folder, writers);
    const OwnedDescriptor descriptor = SecurityOf(handle.get());
    if (!descriptor)
        throw Error("Каталог обмена " + folder + ": права доступа не читаются");
    if (std::string refusal = FolderRefusal(folder, descriptor.get(), writers); !refusal.empty())
        throw Error(refusal);
}

void CheckFile(const std::string& path, HANDLE file, const TrustedWriters& writers)
{
    const OwnedDescriptor descriptor = SecurityOf(file);
    if (!descriptor)
        throw Error("Файл " + path + ": владелец файла не читается");
    if (std::string refusal = FileRefusal(path, descriptor.get(), writers); !refusal.empty())
        throw Error(refusal);
}

} // namespace

std::string AncestorRefusal(const std::string& path, const void* securityDescriptor, const TrustedWriters& writers)
{
    const PSECURITY_DESCRIPTOR descriptor = const_cast<void*>(securityDescriptor);
    if (TrustedOwner(descriptor, writers, false) != std::optional<bool>(true))
        return "Каталог " + path + " на пути к каталогу обмена принадлежит пользователю " + OwnerName(descriptor) +
               ": его владелец мог бы подменить каталог обмена (исправьте: выберите каталог обмена в другом месте)";
    if (const std::optional<Untrusted> writer = UntrustedWriter(descriptor, writers, ReplaceRights))
        return "Каталог " + path + " (владелец " + OwnerName(descriptor) +
               ") на пути к каталогу обмена позволяет учётной записи " + writer->name + " (права " +
               Rights(writer->rights) +
               ") удалять и переименовывать то, что в нём лежит: она могла бы подменить каталог обмена (исправьте: " +
               (writer->inherited ? "выберите каталог обмена в другом месте"
                                  : "icacls \"" + path + "\" /remove:g *" + writer->sid) +
               ")";
    return "";
}

std::string FolderRefusal(const std::string& path, const void* securityDescriptor, const TrustedWriters& writers)
{
    const PSECURITY_DESCRIPTOR descriptor = const_cast<void*>(securityDescriptor);
    const std::optional<bool> owner = TrustedOwner(descriptor, writers, true);
    if (!owner)
        return "Каталог обмена " + path + ": владелец не читается";
    if (!*owner)
        return "Каталог обмена " + path + " принадлежит пользователю " + OwnerName(descriptor) +
               ": TALVEN принимает каталог обмена только своего пользователя, системы, администраторов или "
               "пользователя из настройки WriterAccount (исправьте: icacls \"" +
               path + "\" /setowner \"" + AccountNames(const_cast<void*>(writers.userSid)).first + "\")";
    if (const std::optional<Untrusted> writer = UntrustedWriter(descriptor, writers, WriteRights))
        return "Каталог обмена " + path + " (владелец " + OwnerName(descriptor) +
               ") доступен для записи учётной записи " + writer->name + " (права " + Rights(writer->rights) +
               "): любой, кто ею пользуется, мог бы подложить или подменить файл команд (исправьте: " +
               FolderRemedy(path, writers, writer) + ")";
    return "";
}

std::string FileRefusal(const std::string& path, const void* securityDescriptor, const TrustedWriters& writers)
{
    const PSECURITY_DESCRIPTOR descriptor = const_cast<void*>(securityDescriptor);
    const std::optional<bool> owner = TrustedOwner(descriptor, writers, true);
    if (!owner)
        return "Файл " + path + ": владелец файла не читается";
    if (!*owner)
        return "Файл " + path + " принадлежит пользователю " + OwnerName(descriptor) +
               ": TALVEN выполняет файлы обмена только своего пользователя или указанного в настройке WriterAccount";
    if (const std::optional<Untrusted> writer = UntrustedWriter(descriptor, writers, WriteRights))
        return "Файл " + path + " (владелец " + OwnerName(descriptor) + ") доступен для записи учётной записи " +
               writer->name + " (права " + Rights(writer->rights) +
               "): любой, кто ею пользуется, мог бы изменить команды (исправьте права каталога обмена: " +
               FolderRemedy(FolderOf(path), writers, std::nullopt) + "; затем icacls \"" + path + "\" /reset)";
    return "";
}

void CheckExchangeTrust(const std::string& folder, const std::string& flagFile, const ReadLockedFile& commandFile,
                        const std::string& writerAccount, const std::string& writerGroup)
{
    const std::vector<unsigned char> user = UserSid();
    const TrustedWriters writers{user.data(), writerAccount, writerGroup};
    CheckFolder(folder, writers);
    if (const OwnedHandle flag = OpenForChecks(flagFile, FILE_FLAG_OPEN_REPARSE_POINT)) {
        if (IsReparsePoint(flag.get()))
            throw Error(LinkRefusedMessage(flagFile));
        CheckFile(flagFile, flag.get(), writers);
    }
    // The command file is the one already open (a reparse point is refused at its open).
    CheckFile(commandFile.Path(), reinterpret_cast<HANDLE>(commandFile.NativeHandle()), writers);
}

} // namespace talven
