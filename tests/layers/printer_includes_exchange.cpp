// Along the direction: the printer link sees the command exchange and the base.
#include "base/error.h"
#include "exchange/program_state.h"
