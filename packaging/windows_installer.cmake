# The Windows installer: talven-<version>-win32.exe (win64 for the 64-bit build). Components: the
# program (always), the virtual printer with its COM adapter, registered for the installing user, and
# a start of TALVEN at log-on (off unless chosen). The uninstaller removes all of it and the COM
# registration; the user's settings stay unless the user asks for their removal.
set(CPACK_GENERATOR NSIS)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(installer_arch win64)
    set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
else()
    set(installer_arch win32)
endif()
set(CPACK_PACKAGE_FILE_NAME "talven-${PROJECT_VERSION}-${installer_arch}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "TALVEN")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "TALVEN")
set(CPACK_NSIS_PACKAGE_NAME "TALVEN")
set(CPACK_NSIS_DISPLAY_NAME "TALVEN")
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/shell/icons/talven.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/shell/icons/talven.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME [=[bin\talven.exe]=])
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# TALVEN has no licence text to agree to; CPack would show a placeholder of its own instead.
set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)
# The Start menu entry.
set(CPACK_PACKAGE_EXECUTABLES talven "TALVEN")

set(CPACK_COMPONENTS_ALL program virtual_printer)
set(CPACK_COMPONENT_PROGRAM_DISPLAY_NAME "TALVEN")
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION "Программа, которая выполняет файлы команд на фискальном принтере")
set(CPACK_COMPONENT_PROGRAM_REQUIRED ON)
set(CPACK_COMPONENT_VIRTUAL_PRINTER_DISPLAY_NAME "Виртуальный принтер")
set(CPACK_COMPONENT_VIRTUAL_PRINTER_DESCRIPTION
    "Фискальный принтер в программе, COM-сервер VELDRIX.TALVEN: чтобы опробовать TALVEN или проверить свою программу без принтера")

# The NSIS lines below are written as they stand in the script.
set(CPACK_VERBATIM_VARIABLES ON)
# The start at log-on installs no file, and CPack makes sections only for components with files: it is
# a section of its own, off unless chosen, after CPack's, in a copy of CPack's own script template.
set(autostart_section [=[
Section /o "Автозапуск" autostart
  WriteRegStr HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "TALVEN" '"$INSTDIR\bin\talven.exe"'
SectionEnd
]=])
file(READ ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in template)
string(FIND "${template}" "@CPACK_NSIS_COMPONENT_SECTIONS@" sections_at)
if(sections_at EQUAL -1)
    message(FATAL_ERROR "CPack's NSIS template has no component sections to add the start at log-on to")
endif()
string(REPLACE "@CPACK_NSIS_COMPONENT_SECTIONS@" "@CPACK_NSIS_COMPONENT_SECTIONS@\n${autostart_section}" template "${template}")
# Our texts are UTF-8, as the template (it begins with the byte order mark): a Unicode installer.
string(FIND "${template}" "\n" first_line_end)
string(SUBSTRING "${template}" 0 ${first_line_end} first_line)
string(SUBSTRING "${template}" ${first_line_end} -1 rest)
set(template "${first_line}\nUnicode true${rest}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/nsis/NSIS.template.in "${template}")
set(CPACK_MODULE_PATH ${CMAKE_CURRENT_BINARY_DIR}/nsis)
# After every chosen section has run. The virtual printer has no serial line to answer TALVEN's probe
# on Windows, so choosing it turns the probe off for this user.
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS [=[
  SectionGetFlags ${virtual_printer} $0
  IntOp $0 $0 & ${SF_SELECTED}
  IntCmp $0 0 talven_no_printer
    ExecWait '"$SYSDIR\regsvr32.exe" /s "$INSTDIR\bin\talven-com-adapter.dll"' $1
    IntCmp $1 0 +2
      MessageBox MB_OK|MB_ICONSTOP "Не удалось зарегистрировать виртуальный принтер (regsvr32 завершился с кодом $1)." /SD IDOK
    WriteRegStr HKCU "Software\CoolTrayIcon\TALVEN" "ProbePort" "0"
  talven_no_printer:
]=])
# Before the files go, while the adapter is still there to remove its own registration.
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS [=[
  IfFileExists "$INSTDIR\bin\talven-com-adapter.dll" 0 +2
    ExecWait '"$SYSDIR\regsvr32.exe" /u /s "$INSTDIR\bin\talven-com-adapter.dll"'
  DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "TALVEN"
  ; CPack removes its own key below this one, which would stay behind empty.
  DeleteRegKey SHCTX "Software\TALVEN"
  MessageBox MB_YESNO|MB_ICONQUESTION "Удалить и ваши настройки TALVEN?" /SD IDNO IDNO +2
    DeleteRegKey HKCU "Software\CoolTrayIcon\TALVEN"
]=])
