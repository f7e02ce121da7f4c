/* Driver libraries that the loader must refuse, one fault each, chosen at build time:
 * BROKEN_DRIVER_NO_CALL lacks talven_driver_call, BROKEN_DRIVER_OLD_ABI reports another interface
 * version, and with neither the library is complete but never creates an object. */
#include "talven/driver.h"

extern "C" {

int32_t talven_driver_abi_version(void)
{
#ifdef BROKEN_DRIVER_OLD_ABI
    return TALVEN_DRIVER_ABI_VERSION + 1;
#else
    return TALVEN_DRIVER_ABI_VERSION;
#endif
}

talven_object* talven_driver_create(void)
{
    return nullptr;
}

#ifndef BROKEN_DRIVER_NO_CALL
int32_t talven_driver_call(talven_object*, const char*, int32_t, talven_arg*, int32_t, talven_result*)
{
    return TALVEN_FAILED;
}
#endif

void talven_driver_free(char*) {}

void talven_driver_release(talven_object*) {}
}
