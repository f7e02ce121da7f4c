# The Windows installer: talven-<version>-win32.exe (win64 for the 64-bit build), for all users or the
# current user only. Components: the program (always), the virtual printer with its COM adapter (off
# unless chosen) and a start of TALVEN at log-on (off unless chosen). The uninstaller removes all of
# it and puts back what it changed in the user's settings; the rest of them stays unless the user asks.
set(CPACK_GENERATOR NSIS)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(installer_arch win64)
    set(CPACK_TALVEN_WIDTH 64)
else()
    set(installer_arch win32)
    set(CPACK_TALVEN_WIDTH 32)
endif()
set(CPACK_PACKAGE_FILE_NAME "talven-${PROJECT_VERSION}-${installer_arch}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "TALVEN")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "TALVEN")
set(CPACK_NSIS_PACKAGE_NAME "TALVEN")
set(CPACK_NSIS_DISPLAY_NAME "TALVEN")
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/shell/icons/talven.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/shell/icons/talven.ico)

# The virtual printer's DLL describes itself like every other binary the installer puts in place.
talven_windows_resources(talven_virtual_printer DESCRIPTION "TALVEN: виртуальный фискальный принтер")

set(CPACK_COMPONENTS_ALL program virtual_printer)
set(CPACK_COMPONENT_PROGRAM_DISPLAY_NAME "TALVEN")
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION "Программа, которая выполняет файлы команд на фискальном принтере")
set(CPACK_COMPONENT_PROGRAM_REQUIRED ON)
set(CPACK_COMPONENT_VIRTUAL_PRINTER_DISPLAY_NAME "Виртуальный принтер")
# Off unless chosen, by a click or /VIRTUALPRINTER=1: TALVEN prints on it in place of a real printer.
set(CPACK_COMPONENT_VIRTUAL_PRINTER_DISABLED ON)
set(CPACK_COMPONENT_VIRTUAL_PRINTER_DESCRIPTION
    "Принтер в программе (COM-сервер VELDRIX.TALVEN) для проверки без принтера. Не для магазина: печатает вместо настоящего.")

# CPack fills in a script of our own (windows/NSIS.template.in): one scope for all it writes, a running
# TALVEN asked to close, the start at log-on, the settings it changes put back.
set(CPACK_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/windows)
