# What the mingw-w64 toolchains share; each sets CMAKE_SYSTEM_PROCESSOR and TALVEN_MINGW_TRIPLE first.
set(CMAKE_SYSTEM_NAME Windows)

# The posix-threads compilers: the win32-threads ones have no std::thread or std::mutex.
set(CMAKE_C_COMPILER ${TALVEN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TALVEN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TALVEN_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TALVEN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static libgcc, libstdc++ and winpthreads, so an .exe or .dll runs without the toolchain's DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Lets add_test and gtest_discover_tests run the .exe files. Debian's wine runs 32-bit programs in a
# win32 prefix and both kinds in a win64 one; WINEPREFIX and WINEARCH come from the environment.
find_program(TALVEN_WINE NAMES wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TALVEN_WINE})
