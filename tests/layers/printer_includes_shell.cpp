// Against the direction: the printer link may not see the application shell.
#include "shell/settings_store.h"
