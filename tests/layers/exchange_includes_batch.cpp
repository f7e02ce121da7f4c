// Along the direction: the command exchange sees the batch's answer below it.
#include "batch/batch_report.h"
