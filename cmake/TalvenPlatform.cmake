# Which implementation of each platform part a build takes. Every part that calls the operating system
# or a toolkit lists its files by platform with talven_platform_sources(); the choice is made here and
# only here. POSIX is the operating system's layer on Linux, QT the toolkit there; WIN32 is both on
# Windows. A part without a file for this build's platform stops the configuration, naming the part.

if(WIN32)
    set(TALVEN_PLATFORMS WIN32)
    set(TALVEN_PLATFORM_NAME "Windows (Win32)")
elseif(UNIX)
    set(TALVEN_PLATFORMS POSIX QT)
    set(TALVEN_PLATFORM_NAME "POSIX with Qt")
else()
    message(FATAL_ERROR "TALVEN has no platform files for ${CMAKE_SYSTEM_NAME}: it builds for Linux and Windows")
endif()

# talven_platform_sources(<target> PART <what> [POSIX files...] [QT files...] [WIN32 files...])
function(talven_platform_sources target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "PART" "POSIX;QT;WIN32")
    if(NOT arg_PART)
        message(FATAL_ERROR "talven_platform_sources(${target}): PART names the part")
    endif()
    foreach(platform IN LISTS TALVEN_PLATFORMS)
        if(arg_${platform})
            target_sources(${target} PRIVATE ${arg_${platform}})
            return()
        endif()
    endforeach()
    message(FATAL_ERROR "TALVEN: ${arg_PART} (${target}) has no implementation for ${TALVEN_PLATFORM_NAME}")
endfunction()

# Where each platform's SHA-256 comes from: Debian's nettle, Windows' own BCrypt.
if(WIN32)
    set(TALVEN_SHA256_LIBRARY bcrypt)
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
    set(TALVEN_SHA256_LIBRARY PkgConfig::NETTLE)
endif()
