/*
 * Loads the driver library with dlopen and fills the function pointers of DriverLibrary from its
 * exports, so that a missing one ends in a runtime_error.
 */
#include "tests/emulator/printer_harness.h"

#include <dlfcn.h>
#include <stdexcept>

namespace talven::emulator::testing {
namespace {

template <class F>
F Symbol(void* handle, const char* name)
{
    void* symbol = dlsym(handle, name);
    if (!symbol)
        throw std::runtime_error(std::string("missing export ") + name);
    return reinterpret_cast<F>(symbol);
}

} // namespace

DriverLibrary::DriverLibrary()
{
    // RTLD_NOW makes an undefined function fail here instead of at a later driver call; RTLD_LOCAL
    // keeps the library's names out of the lookup for libraries loaded after it.
    handle = dlopen(VIRTUAL_PRINTER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw std::runtime_error(dlerror());
    abiVersion = Symbol<decltype(abiVersion)>(handle, "talven_driver_abi_version");
    create = Symbol<decltype(create)>(handle, "talven_driver_create");
    call = Symbol<decltype(call)>(handle, "talven_driver_call");
    free = Symbol<decltype(free)>(handle, "talven_driver_free");
    release = Symbol<decltype(release)>(handle, "talven_driver_release");
    operations = Symbol<decltype(operations)>(handle, "talven_driver_operations");
}

DriverLibrary::~DriverLibrary() { dlclose(handle); }

} // namespace talven::emulator::testing
