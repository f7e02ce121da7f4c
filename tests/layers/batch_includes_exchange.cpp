// Against the direction: the batch's answer may not see the command exchange above it.
#include "exchange/poller.h"
