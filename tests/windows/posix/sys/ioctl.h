#pragma once

#include <cerrno>

// No device requests on Windows: each one fails as on a file that takes none.
inline int ioctl(int, unsigned long, ...)
{
    errno = ENOTTY;
    return -1;
}
