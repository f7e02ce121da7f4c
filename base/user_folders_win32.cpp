#include "base/user_folders.h"

#include "base/error.h"
#include "base/wide_text_win32.h"

#include "base/windows_win32.h"
#include <knownfolders.h>
#include <shlobj.h>

namespace talven {
namespace {

std::string KnownFolder(REFKNOWNFOLDERID id, const char* what)
{
    wchar_t* path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path);
    if (FAILED(result)) {
        CoTaskMemFree(path);
        throw Error(std::string("Cannot find the user's ") + what + " folder");
    }
    std::string text = Utf8FromWide(path);
    CoTaskMemFree(path);
    return text;
}

} // namespace

// Per-machine data (the local application data) and the settings that roam with the user.
std::string UserDataHome() { return KnownFolder(FOLDERID_LocalAppData, "local application data"); }
std::string UserConfigHome() { return KnownFolder(FOLDERID_RoamingAppData, "application data"); }

} // namespace talven
