// Along the direction: the application shell sees every layer below it.
#include "base/error.h"
#include "exchange/program_state.h"
#include "printer/probe.h"
