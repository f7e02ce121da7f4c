// Along the direction: the command exchange sees the base.
#include "base/error.h"
