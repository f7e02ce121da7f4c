// The virtual printer sees the base and the published driver header.
#include "base/error.h"
#include "talven/driver.h"
