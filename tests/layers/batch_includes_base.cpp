// Along the direction: the batch's answer sees the base.
#include "base/file_system.h"
