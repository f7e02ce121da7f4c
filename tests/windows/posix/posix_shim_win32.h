#pragma once

// The few POSIX calls that the shared test helpers make, in terms of the C runtime of Windows, so
// that those helpers compile unchanged for the Windows suite.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <random>
#include <stdlib.h>

#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_DIRECTORY
#define O_DIRECTORY 0
#endif

inline int setenv(const char* name, const char* value, int)
{
    return _putenv_s(name, value) == 0 ? 0 : -1;
}

// The helpers pass std::filesystem paths, whose characters are wide on Windows.
inline int setenv(const char* name, const wchar_t* value, int)
{
    const std::string narrow(name);
    return _wputenv_s(std::wstring(narrow.begin(), narrow.end()).c_str(), value) == 0 ? 0 : -1;
}

inline std::tm* localtime_r(const std::time_t* moment, std::tm* fields)
{
    return localtime_s(fields, moment) == 0 ? fields : nullptr;
}

inline char* mkdtemp(char* pattern)
{
    const std::size_t length = std::strlen(pattern);
    if (length < 6 || std::strcmp(pattern + length - 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return nullptr;
    }
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof letters) - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = length - 6; i < length; ++i)
            pattern[i] = letters[pick(random)];
        if (_mkdir(pattern) == 0)
            return pattern;
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}
