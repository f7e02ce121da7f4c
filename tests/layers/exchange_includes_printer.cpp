// Against the direction: the command exchange may not see the printer link.
#include "printer/probe.h"
