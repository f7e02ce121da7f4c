#include "exchange/exchange_trust.h"
#include "exchange/exchange_trust_win32.h"

#include "base/error.h"
#include "base/wide_text_win32.h"

#include "base/windows_win32.h"

#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>

namespace talven {
namespace {

bool IsEveryone(PSID sid)
{
    return IsWellKnownSid(sid, WinWorldSid) || IsWellKnownSid(sid, WinAuthenticatedUserSid) ||
           IsWellKnownSid(sid, WinBuiltinUsersSid);
}

// "DOMAIN\name" and "name" of an account; its SID as text when the system knows no name for it.
std::pair<std::string, std::string> AccountNames(PSID sid)
{
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameSize = 256;
    DWORD domainSize = 256;
    SID_NAME_USE use{};
    if (LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
        return {Utf8FromWide(domain) + "\\" + Utf8FromWide(name), Utf8FromWide(name)};
    wchar_t* text = nullptr;
    std::string sidText = "?";
    if (ConvertSidToStringSidW(sid, &text)) {
        sidText = Utf8FromWide(text);
        LocalFree(text);
    }
    return {sidText, sidText};
}

bool SameAccountName(const std::string& a, const std::string& b)
{
    return CompareStringOrdinal(WideFromUtf8(a).c_str(), -1, WideFromUtf8(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

struct HandleCloser {
    void operator()(void* handle) const { CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

struct LocalFreer {
    void operator()(void* memory) const { LocalFree(memory); }
};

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

void CheckOwner(const std::string& path, HANDLE file, PSID user, const std::string& writerAccount)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        throw Error("Файл " + path + ": владелец файла не читается");
    const std::unique_ptr<void, LocalFreer> freed(descriptor);
    const std::string refusal = OwnerRefusal(path, owner, user, writerAccount);
    if (!refusal.empty())
        throw Error(refusal);
}

// Opened as itself, a reparse point included, for reading its attributes and security only.
OwnedHandle OpenForChecks(const std::string& path, DWORD flags)
{
    HANDLE handle = CreateFileW(WideFromUtf8(path).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return OwnedHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

bool IsReparsePoint(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION information{};
    return GetFileInformationByHandle(handle, &information) &&
           (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

void CheckFolder(const std::string& folder)
{
    const OwnedHandle handle = OpenForChecks(folder, FILE_FLAG_BACKUP_SEMANTICS);
    if (!handle)
        throw Error("Каталог обмена " + folder + " не открывается");
    if (IsReparsePoint(handle.get()))
        throw Error("Каталог обмена " + folder +
                    " является символической ссылкой: укажите в TALVEN сам каталог, а не ссылку на него");
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        throw Error("Каталог обмена " + folder + ": права доступа не читаются");
    const std::unique_ptr<void, LocalFreer> freed(descriptor);
    if (OpenToEveryoneForWriting(descriptor))
        throw Error("Каталог обмена " + folder +
                    " доступен для записи всем пользователям: любой из них мог бы подменить файл команд");
}

} // namespace

bool OpenToEveryoneForWriting(const void* securityDescriptor)
{
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL list = nullptr;
    if (!GetSecurityDescriptorDacl(const_cast<void*>(securityDescriptor), &present, &list, &defaulted))
        return true;
    if (!present || !list)
        return true; // no access list at all: everyone may do everything
    constexpr DWORD Writing = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                              WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
    for (DWORD index = 0; index < list->AceCount; ++index) {
        void* entry = nullptr;
        if (!GetAce(list, index, &entry))
            continue;
        const auto* header = static_cast<ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        if ((allowed->Mask & Writing) && IsEveryone(const_cast<DWORD*>(&allowed->SidStart)))
            return true;
    }
    return false;
}

std::string OwnerRefusal(const std::string& path, const void* ownerSid, const void* userSid,
                         const std::string& writerAccount)
{
    const PSID owner = const_cast<void*>(ownerSid);
    if (!owner || !IsValidSid(owner))
        return "Файл " + path + ": владелец файла не читается";
    if (EqualSid(owner, const_cast<void*>(userSid)) || IsWellKnownSid(owner, WinLocalSystemSid) ||
        IsWellKnownSid(owner, WinBuiltinAdministratorsSid))
        return "";
    const auto [qualified, name] = AccountNames(owner);
    if (!writerAccount.empty() && (SameAccountName(writerAccount, qualified) || SameAccountName(writerAccount, name)))
        return "";
    return "Файл " + path + " принадлежит пользователю " + name +
           ": TALVEN выполняет файлы обмена только своего пользователя или указанного в настройке WriterAccount";
}

void CheckExchangeTrust(const std::string& folder, const std::string& flagFile, const ReadLockedFile& commandFile,
                        const std::string& writerAccount)
{
    CheckFolder(folder);
    std::vector<unsigned char> user = UserSid();
    if (const OwnedHandle flag = OpenForChecks(flagFile, 0)) {
        if (IsReparsePoint(flag.get()))
            throw Error(LinkRefusedMessage(flagFile));
        CheckOwner(flagFile, flag.get(), user.data(), writerAccount);
    }
    // The command file is the one already open (a reparse point is refused at its open).
    CheckOwner(commandFile.Path(), reinterpret_cast<HANDLE>(commandFile.NativeHandle()), user.data(), writerAccount);
}

} // namespace talven
