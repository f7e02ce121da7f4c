# SQLite for the Windows build, which Debian has no mingw-w64 package of: Debian's own source, made into
# the amalgamation by tools/windows-sqlite.sh and compiled here into a static library, so that the
# driver DLL carries it and needs no DLL of its own.
set(TALVEN_SQLITE_AMALGAMATION ${CMAKE_SOURCE_DIR}/build/windows-sqlite CACHE PATH
    "Folder holding SQLite's sqlite3.c and sqlite3.h (tools/windows-sqlite.sh makes it)")
if(NOT EXISTS ${TALVEN_SQLITE_AMALGAMATION}/sqlite3.c OR NOT EXISTS ${TALVEN_SQLITE_AMALGAMATION}/sqlite3.h)
    message(FATAL_ERROR "No SQLite amalgamation in ${TALVEN_SQLITE_AMALGAMATION}: "
        "run tools/windows-sqlite.sh ${TALVEN_SQLITE_AMALGAMATION} (tools/install-windows-deps.sh does)")
endif()

add_library(talven_sqlite3 STATIC ${TALVEN_SQLITE_AMALGAMATION}/sqlite3.c)
target_include_directories(talven_sqlite3 SYSTEM PUBLIC ${TALVEN_SQLITE_AMALGAMATION})
# No mutexes: the driver is called on one thread only (talven/driver.h). No extensions to load, no
# deprecated interfaces, strings only in single quotes, no memory statistics.
target_compile_definitions(talven_sqlite3 PRIVATE
    SQLITE_THREADSAFE=0
    SQLITE_OMIT_LOAD_EXTENSION
    SQLITE_OMIT_DEPRECATED
    SQLITE_DQS=0
    SQLITE_DEFAULT_MEMSTATUS=0)
# SQLite's code, not ours: the project's warnings (and -Werror) are not for it.
target_compile_options(talven_sqlite3 PRIVATE -w)
add_library(SQLite::SQLite3 ALIAS talven_sqlite3)
