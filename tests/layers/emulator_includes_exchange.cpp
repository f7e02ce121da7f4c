// The virtual printer is a driver like any other: it may not see TALVEN's command exchange.
#include "exchange/command_record.h"
