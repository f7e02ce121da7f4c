#pragma once

// The file attribute requests of Linux, which Windows does not have: every request fails there.
#define FS_IOC_GETFLAGS 1
#define FS_IOC_SETFLAGS 2
#define FS_IMMUTABLE_FL 0x10
