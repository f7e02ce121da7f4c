#include "printer/driver_loader.h"

#include "base/error.h"
#include "talven/driver.h"
#include "base/user_folders.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace talven {
namespace {

constexpr std::uint32_t UnspecifiedError = 0x80004005u;
constexpr std::uint32_t BadVariableType = 0x80020008u;

// One loaded driver library. Every object it created holds it, so the code stays mapped until the
// last object is released.
class DriverLibrary {
public:
    explicit DriverLibrary(void* handle) : handle_(handle) {}
    ~DriverLibrary() { dlclose(handle_); }
    DriverLibrary(const DriverLibrary&) = delete;
    DriverLibrary& operator=(const DriverLibrary&) = delete;

    void* Handle() const { return handle_; }

    decltype(&talven_driver_abi_version) abiVersion = nullptr;
    decltype(&talven_driver_create) create = nullptr;
    decltype(&talven_driver_call) call = nullptr;
    decltype(&talven_driver_free) free = nullptr;
    decltype(&talven_driver_release) release = nullptr;

private:
    void* handle_;
};

// Frees every text the driver handed back from one call, whatever the call's outcome.
class CallTexts {
public:
    CallTexts(const DriverLibrary& library, talven_result& result, std::vector<talven_arg>& args)
        : library_(library), result_(result), args_(args)
    {
    }
    ~CallTexts()
    {
        Free(result_.text);
        Free(result_.description);
        for (talven_arg& arg : args_)
            Free(arg.text_out);
    }
    CallTexts(const CallTexts&) = delete;
    CallTexts& operator=(const CallTexts&) = delete;

private:
    void Free(char* text) const
    {
        if (text)
            library_.free(text);
    }

    const DriverLibrary& library_;
    talven_result& result_;
    std::vector<talven_arg>& args_;
};

int32_t WireKind(CallKind kind)
{
    switch (kind) {
    case CallKind::Method:
        return TALVEN_CALL_METHOD;
    case CallKind::MethodOrGet:
        return TALVEN_CALL_METHOD_OR_GET;
    case CallKind::PropertyPut:
        return TALVEN_CALL_PROPERTY_PUT;
    }
    return TALVEN_CALL_METHOD;
}

int32_t WireKind(ArgKind kind)
{
    switch (kind) {
    case ArgKind::Number:
        return TALVEN_ARG_NUMBER;
    case ArgKind::Text:
        return TALVEN_ARG_TEXT;
    case ArgKind::TextByRef:
        return TALVEN_ARG_TEXT_REF;
    }
    return TALVEN_ARG_TEXT;
}

Variant ResultValue(const talven_result& result)
{
    switch (result.kind) {
    case TALVEN_RESULT_EMPTY:
        return {};
    case TALVEN_RESULT_NUMBER:
        return result.number;
    case TALVEN_RESULT_TEXT:
        return std::string(result.text ? result.text : "");
    case TALVEN_RESULT_NULL:
        return NullValue{};
    default:
        throw Error(StatusCodeMessage(BadVariableType));
    }
}

// A driver object called through the library's C entry points.
class DriverObject : public DispatchObject {
public:
    DriverObject(std::shared_ptr<DriverLibrary> library, talven_object* object)
        : library_(std::move(library)), object_(object)
    {
    }
    ~DriverObject() override { library_->release(object_); }
    DriverObject(const DriverObject&) = delete;
    DriverObject& operator=(const DriverObject&) = delete;

    Variant Invoke(const std::string& name, CallKind kind, std::vector<CallArg>& args) override
    {
        std::vector<talven_arg> wire(args.size());
        for (std::size_t i = 0; i < args.size(); ++i) {
            wire[i].kind = WireKind(args[i].kind);
            wire[i].number = args[i].number;
            wire[i].text = args[i].kind == ArgKind::Number ? nullptr : args[i].text.c_str();
            wire[i].text_out = nullptr;
        }
        talven_result result{};
        const CallTexts texts(*library_, result, wire);
        const int32_t status = library_->call(object_, name.c_str(), WireKind(kind), wire.data(),
                                              static_cast<int32_t>(wire.size()), &result);
        switch (status) {
        case TALVEN_OK:
            break;
        case TALVEN_UNKNOWN_NAME:
            throw Error(UnknownNameMessage(name));
        case TALVEN_EXCEPTION:
            throw Error(DriverExceptionMessage(result.description ? result.description : ""));
        case TALVEN_FAILED:
            throw Error(StatusCodeMessage(result.code));
        default:
            throw Error(StatusCodeMessage(UnspecifiedError));
        }
        Variant value = ResultValue(result);
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i].kind == ArgKind::TextByRef && wire[i].text_out)
                args[i].text = wire[i].text_out;
        }
        return value;
    }

private:
    std::shared_ptr<DriverLibrary> library_;
    talven_object* object_;
};

// Code we are about to run must be changeable only by the user or root: the entry itself, and every
// folder above it, where another user could swap it. A sticky folder (such as /tmp) lets nobody
// replace another user's entries, so others may write there.
bool TrustedOwner(const struct stat& info) { return info.st_uid == geteuid() || info.st_uid == 0; }

bool TrustedEntry(const struct stat& info)
{
    if (!TrustedOwner(info))
        return false;
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return true;
    return S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0;
}

constexpr int MaxLinks = 40; // as the system's own path lookup

// Follows the absolute `path` one name at a time, as dlopen will, from `/`: every folder a name is
// looked up in, every link met on the way and the file it ends at must be trusted. A link is
// replaced through the folder it sits in, so that folder counts as much as the link's target.
// `reached` ends as the real path.
bool TrustedRoute(const std::string& path, int& links, std::string& reached)
{
    struct stat info {};
    if (reached.empty()) {
        reached.assign(1, '/'); // not = "/", which GCC 12 warns about wrongly (-Wrestrict) when inlined
        if (stat("/", &info) != 0 || !TrustedEntry(info))
            return false;
    }
    std::size_t begin = 0;
    while (begin < path.size()) {
        std::size_t end = path.find('/', begin);
        if (end == std::string::npos)
            end = path.size();
        const std::string name = path.substr(begin, end - begin);
        begin = end + 1;
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            reached.erase(std::max<std::size_t>(reached.find_last_of('/'), 1));
            continue;
        }
        const std::string entry = (reached == "/" ? "" : reached) + "/" + name;
        if (lstat(entry.c_str(), &info) != 0)
            return false;
        if (!S_ISLNK(info.st_mode)) {
            if (!TrustedEntry(info))
                return false;
            reached = entry;
            continue;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t length = readlink(entry.c_str(), target.data(), target.size());
        if (!TrustedOwner(info) || ++links > MaxLinks || length <= 0 || length >= PATH_MAX)
            return false;
        target.resize(static_cast<std::size_t>(length));
        if (target.front() == '/')
            reached.clear();
        if (!TrustedRoute(target, links, reached))
            return false;
    }
    return true;
}

bool TrustedLibrary(const std::string& path)
{
    std::string named = path;
    if (named.front() != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return false;
        named = std::string(cwd) + "/" + named;
    }
    int links = 0;
    std::string reached;
    return TrustedRoute(named, links, reached);
}

// A ProgID only ever names a file inside a driver folder.
bool UsableProgId(const std::string& progId)
{
    return !progId.empty() && progId != "." && progId != ".." && progId.find('/') == std::string::npos &&
           progId.find('\0') == std::string::npos;
}

std::string LoaderText()
{
    const char* text = dlerror();
    return text ? text : "Unspecified error";
}

std::shared_ptr<DriverLibrary> Load(const std::string& path, const std::string& progId)
{
    if (!TrustedLibrary(path))
        throw Error(CreationFailureMessage(FormatMessage("Драйвер %s доступен для записи другим пользователям", path),
                                           progId));
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw Error(CreationFailureMessage(LoaderText(), progId));
    auto library = std::make_shared<DriverLibrary>(handle);

    auto bind = [&](auto& entry, const char* symbol) {
        dlerror();
        void* address = dlsym(library->Handle(), symbol);
        if (!address)
            throw Error(CreationFailureMessage(LoaderText(), progId));
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(address);
    };
    bind(library->abiVersion, "talven_driver_abi_version");
    bind(library->create, "talven_driver_create");
    bind(library->call, "talven_driver_call");
    bind(library->free, "talven_driver_free");
    bind(library->release, "talven_driver_release");

    const int32_t version = library->abiVersion();
    if (version != TALVEN_DRIVER_ABI_VERSION)
        throw Error(CreationFailureMessage(path + ": driver interface version " + std::to_string(version) +
                                               ", expected " + std::to_string(TALVEN_DRIVER_ABI_VERSION),
                                           progId));
    return library;
}

} // namespace

DriverLoader::DriverLoader(std::vector<std::string> folders) : folders_(std::move(folders)) {}

std::vector<std::string> DriverLoader::DefaultFolders(const std::string& executableDir)
{
    return {UserDataHome() + "/talven/drivers", executableDir + "/../lib/talven/drivers"};
}

std::shared_ptr<DispatchObject> DriverLoader::Create(const std::string& progId)
{
    std::string looked;
    if (UsableProgId(progId)) {
        for (const std::string& folder : folders_) {
            const std::string path = folder + "/" + progId + ".so";
            struct stat info {};
            if (stat(path.c_str(), &info) != 0) {
                looked += (looked.empty() ? "нет файла " : " и файла ") +
                          std::filesystem::path(path).lexically_normal().string();
                continue;
            }
            std::shared_ptr<DriverLibrary> library = Load(path, progId);
            talven_object* object = library->create();
            if (!object)
                throw Error(CreationFailureMessage(StatusCodeMessage(UnspecifiedError), progId));
            return std::make_shared<DriverObject>(std::move(library), object);
        }
    }
    throw Error(DriverNotFoundMessage(progId, looked, "Invalid class string"));
}

} // namespace talven
