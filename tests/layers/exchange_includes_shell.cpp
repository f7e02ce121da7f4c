// Against the direction: the command exchange may not see the application shell.
#include "shell/settings_store.h"
