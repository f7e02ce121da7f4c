# nlohmann-json is header-only, so the host's package (Debian's nlohmann-json3-dev) serves the Windows
# cross-build too. Its target would put the host's /usr/include on the cross compiler's path, ahead of
# the Windows C runtime's headers: it gets a folder of its own instead, holding only a link to the
# library's headers.
find_package(nlohmann_json 3.10 REQUIRED NO_CMAKE_FIND_ROOT_PATH)
get_target_property(nlohmann_json_host_include nlohmann_json::nlohmann_json INTERFACE_INCLUDE_DIRECTORIES)
list(GET nlohmann_json_host_include 0 nlohmann_json_host_include)
set(nlohmann_json_own_include ${CMAKE_BINARY_DIR}/nlohmann-json-headers)
file(MAKE_DIRECTORY ${nlohmann_json_own_include})
file(CREATE_LINK ${nlohmann_json_host_include}/nlohmann ${nlohmann_json_own_include}/nlohmann SYMBOLIC)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${nlohmann_json_own_include})
