#include "adapter/driver_library_win32.h"

#include "adapter/com_error_win32.h"
#include "adapter/driver_file_win32.h"

namespace talven::adapter {

// With the library's own folder searched first for what it links to, so that a driver may bring its
// DLLs beside it.
DriverLibrary::DriverLibrary(const std::wstring& path)
    : module_(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH))
{
    if (!module_)
        throw FileError(HRESULT_FROM_WIN32(GetLastError()), path);
    try {
        Resolve(abiVersion_, "talven_driver_abi_version");
        Resolve(create_, "talven_driver_create");
        Resolve(call_, "talven_driver_call");
        Resolve(free_, "talven_driver_free");
        Resolve(release_, "talven_driver_release");
        if (abiVersion_() != TALVEN_DRIVER_ABI_VERSION)
            throw FileError(HRESULT_FROM_WIN32(ERROR_REVISION_MISMATCH), path);
        using Describe = decltype(&talven_driver_operations);
        if (auto describe = reinterpret_cast<Describe>(
                reinterpret_cast<void*>(GetProcAddress(module_, "talven_driver_operations")))) {
            std::int32_t count = 0;
            const talven_operation_info* operations = describe(&count);
            description_ = CopyDescription(operations, count);
        }
    } catch (const ComError& error) {
        FreeLibrary(module_);
        if (!error.Description().empty())
            throw;
        throw FileError(error.Code(), path);
    } catch (...) {
        FreeLibrary(module_);
        throw;
    }
}

DriverLibrary::~DriverLibrary() { FreeLibrary(module_); }

template <typename Function>
void DriverLibrary::Resolve(Function& function, const char* name)
{
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    if (!function)
        throw Win32Error(ERROR_PROC_NOT_FOUND);
}

talven_object* DriverLibrary::CreateObject() const
{
    talven_object* object = create_();
    if (!object)
        throw ComError(E_FAIL);
    return object;
}

void DriverLibrary::ReleaseObject(talven_object* object) const { release_(object); }

DriverAnswer DriverLibrary::Call(talven_object* object, const std::string& name, std::int32_t callKind,
                                 std::vector<talven_arg>& args) const
{
    DriverAnswer answer;
    answer.textsOut.reserve(args.size());
    for (talven_arg& arg : args)
        arg.text_out = nullptr;
    talven_result result{};
    answer.status = call_(object, name.c_str(), callKind, args.data(), static_cast<std::int32_t>(args.size()), &result);
    // Owned before anything else happens, so that every path frees them.
    const DriverTextFree free{free_};
    answer.text = DriverText(result.text, free);
    answer.description = DriverText(result.description, free);
    for (talven_arg& arg : args) {
        answer.textsOut.emplace_back(arg.text_out, free);
        arg.text_out = nullptr;
    }
    answer.kind = result.kind;
    answer.number = result.number;
    answer.code = result.code;
    return answer;
}

} // namespace talven::adapter
