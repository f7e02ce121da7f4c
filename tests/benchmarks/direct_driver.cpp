/*
 * Loads a driver library, binds four of its C entry points and replays recorded calls through
 * them. An object from Create goes to Replay and then to Release while the DirectDriverLibrary
 * still lives, because its destructor unloads the code the pointers lead to. A failed load or a
 * missing symbol throws; a failed call is only counted, and the replay goes on.
 */
#include "tests/benchmarks/direct_driver.h"

#include <dlfcn.h>
#include <stdexcept>

namespace talven::bench {

namespace {

int32_t WireCall(CallKind kind)
{
    switch (kind) {
    case CallKind::Method: return TALVEN_CALL_METHOD;
    case CallKind::MethodOrGet: return TALVEN_CALL_METHOD_OR_GET;
    case CallKind::PropertyPut: return TALVEN_CALL_PROPERTY_PUT;
    }
    // Reached only by a kind that no case names.
    return TALVEN_CALL_METHOD;
}

int32_t WireArg(ArgKind kind)
{
    switch (kind) {
    case ArgKind::Number: return TALVEN_ARG_NUMBER;
    case ArgKind::Text: return TALVEN_ARG_TEXT;
    case ArgKind::TextByRef: return TALVEN_ARG_TEXT_REF;
    }
    return TALVEN_ARG_TEXT;
}

template <class Entry>
Entry Bind(void* handle, const char* symbol)
{
    void* address = ::dlsym(handle, symbol);
    if (!address)
        throw std::runtime_error(std::string("driver library without ") + symbol);
    // dlsym knows a name and no signature; the type comes from the header's declaration, through
    // decltype in the constructor.
    return reinterpret_cast<Entry>(address);
}

} // namespace

DirectDriverLibrary::DirectDriverLibrary(const std::string& path)
{
    // RTLD_NOW makes an unresolved function fail here and not in the middle of a replay;
    // RTLD_LOCAL keeps the driver's symbols from libraries loaded later.
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* reason = ::dlerror();
        throw std::runtime_error(reason ? reason : "dlopen failed");
    }
    // The destructor does not run for an object whose constructor threw, so a failed Bind has to
    // close the handle here.
    try {
        create_ = Bind<decltype(create_)>(handle_, "talven_driver_create");
        call_ = Bind<decltype(call_)>(handle_, "talven_driver_call");
        free_ = Bind<decltype(free_)>(handle_, "talven_driver_free");
        release_ = Bind<decltype(release_)>(handle_, "talven_driver_release");
    } catch (...) {
        ::dlclose(handle_);
        throw;
    }
}

DirectDriverLibrary::~DirectDriverLibrary() { ::dlclose(handle_); }

talven_object* DirectDriverLibrary::Create() const
{
    talven_object* object = create_();
    if (!object)
        throw std::runtime_error("the driver created no object");
    return object;
}

void DirectDriverLibrary::Release(talven_object* object) const { release_(object); }

int DirectDriverLibrary::Replay(talven_object* object, const std::vector<testing::RecordedCall>& calls) const
{
    int failed = 0;
    std::vector<talven_arg> wire;
    for (const testing::RecordedCall& call : calls) {
        // Every slot is zeroed for each call; a text_out left from the call before would be freed
        // a second time below.
        wire.assign(call.args.size(), talven_arg{});
        for (std::size_t i = 0; i < call.args.size(); ++i) {
            const CallArg& arg = call.args[i];
            wire[i].kind = WireArg(arg.kind);
            wire[i].number = arg.number;
            // Borrowed from the recorded call, which outlives the driver call; only text_out is
            // handed back to be freed.
            wire[i].text = arg.kind == ArgKind::Number ? nullptr : arg.text.c_str();
        }
        talven_result result{};
        const int32_t status =
            call_(object, call.name.c_str(), WireCall(call.kind), wire.data(), static_cast<int32_t>(wire.size()), &result);
        if (status != TALVEN_OK)
            ++failed;
        // Strings the driver allocated return to its own free function, after failed calls too.
        // Fields it left alone are still null and are passed as well.
        free_(result.text);
        free_(result.description);
        for (talven_arg& arg : wire)
            free_(arg.text_out);
    }
    return failed;
}

} // namespace talven::bench
