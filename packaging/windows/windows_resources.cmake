# talven_windows_resources(<target> DESCRIPTION <text>): a version resource for the target's binary
# and, for a program, its manifest (program.manifest.in). A library's manifest is left out: Windows
# reads a DLL's only where the DLL activates it itself.
function(talven_windows_resources target)
    cmake_parse_arguments(PARSE_ARGV 1 resource "" "DESCRIPTION" "")
    get_target_property(type ${target} TYPE)
    set(TALVEN_RESOURCE_NAME ${target})
    set(TALVEN_RESOURCE_DESCRIPTION "${resource_DESCRIPTION}")
    set(TALVEN_RESOURCE_VERSION "${PROJECT_VERSION}.0")
    string(REPLACE "." "," TALVEN_RESOURCE_VERSION_COMMAS "${TALVEN_RESOURCE_VERSION}")
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
    if(type STREQUAL "EXECUTABLE")
        set(TALVEN_RESOURCE_FILE_TYPE VFT_APP)
        set(TALVEN_RESOURCE_FILE_NAME "$<TARGET_FILE_NAME:${target}>")
        configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/program.manifest.in ${folder}/program.manifest @ONLY)
        # 1 is CREATEPROCESS_MANIFEST_RESOURCE_ID, 24 RT_MANIFEST.
        set(TALVEN_RESOURCE_MANIFEST_LINE "1 24 \"${folder}/program.manifest\"")
    else()
        set(TALVEN_RESOURCE_FILE_TYPE VFT_DLL)
        set(TALVEN_RESOURCE_FILE_NAME "$<TARGET_FILE_NAME:${target}>")
        set(TALVEN_RESOURCE_MANIFEST_LINE "")
    endif()
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/version.rc.in ${folder}/version.rc.in @ONLY)
    # The file name is known once the target's properties are: at generation.
    file(GENERATE OUTPUT ${folder}/version.rc INPUT ${folder}/version.rc.in)
    target_sources(${target} PRIVATE ${folder}/version.rc)
endfunction()
