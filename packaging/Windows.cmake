# The Windows packages, made by CPack from the Windows build
# (scripts/package-windows.sh): an NSIS installer,
# Quorvane-<version>-win64-setup.exe, and a plain zip of the two programs
# and the licence, Quorvane-<version>-win64.zip, for users who copy the .scr
# by hand.
#
# The installer puts QuorvaneWindow.exe and the licence under Program Files
# (64-bit), Quorvane.scr into %WINDIR%\System32, where the Screen Saver
# settings look for screen savers, the Start-menu entries "Quorvane
# settings" (Quorvane.scr /c) and "Quorvane credits window", and an
# uninstaller that Apps & features lists; /S installs and uninstalls
# silently. The uninstaller removes all of it.
install(TARGETS Quorvane QuorvaneWindow RUNTIME DESTINATION .)
if(EXISTS ${CMAKE_SOURCE_DIR}/LICENSE)
  # As LICENSE.txt, so that Windows opens it in a text editor.
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
else()
  message(WARNING "No LICENSE at the top of the tree: the Windows packages go without the licence")
endif()

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME Quorvane)
set(CPACK_PACKAGE_VENDOR Quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Quorvane, a credit-roll screen saver")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Quorvane)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Quorvane)
set(CPACK_SYSTEM_NAME win64)
set(CPACK_STRIP_FILES ON)
# The zip holds the files at its top, with no folder around them.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
# Each generator's own file name (setup.exe for the installer).
configure_file(${CMAKE_SOURCE_DIR}/packaging/WindowsPackageNames.cmake.in
               ${CMAKE_BINARY_DIR}/WindowsPackageNames.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/WindowsPackageNames.cmake)

# A 64-bit installer (Debian's NSIS has the amd64 stubs): a 32-bit one would
# see System32 redirected to SysWOW64, where the 64-bit Screen Saver
# settings do not look, and Wine without its 32-bit part could not run it.
#
# Besides the target: the setup program's own version information, its
# window titled apart from the settings dialog ("Quorvane Setup"), the
# licence shown with a Next button (the MIT licence asks nothing to be
# agreed to), and the helper that closes a running Quorvane before its files
# are replaced or removed (see QuorvaneInstallerHelpers.nsh).
set(v ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
set(CPACK_NSIS_DEFINES "  Target amd64-unicode
  Caption 'Quorvane ${PROJECT_VERSION} installer'
  UninstallCaption 'Quorvane ${PROJECT_VERSION} uninstaller'
  VIProductVersion ${v}
  VIFileVersion ${v}
  VIAddVersionKey /LANG=1033 ProductName Quorvane
  VIAddVersionKey /LANG=1033 CompanyName Quorvane
  VIAddVersionKey /LANG=1033 FileDescription 'Quorvane installer'
  VIAddVersionKey /LANG=1033 FileVersion ${PROJECT_VERSION}
  VIAddVersionKey /LANG=1033 ProductVersion ${PROJECT_VERSION}
  VIAddVersionKey /LANG=1033 LegalCopyright 'Copyright (C) the Quorvane authors'
  VIAddVersionKey /LANG=1033 OriginalFilename Quorvane-${PROJECT_VERSION}-win64-setup.exe
  !define MUI_LICENSEPAGE_BUTTON $(^NextBtn)
  !define MUI_LICENSEPAGE_TEXT_BOTTOM 'Quorvane is free software under the MIT licence above. Click Next to continue.'
  !include FileFunc.nsh
  !include '${CMAKE_SOURCE_DIR}/packaging/QuorvaneInstallerHelpers.nsh'")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME "Quorvane")
set(CPACK_NSIS_DISPLAY_NAME "Quorvane")
set(CPACK_NSIS_MUI_ICON ${CMAKE_SOURCE_DIR}/desktop/quorvane.ico)
set(CPACK_NSIS_MUI_UNIICON ${CMAKE_SOURCE_DIR}/desktop/quorvane.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME QuorvaneWindow.exe)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
set(CPACK_NSIS_MODIFY_PATH OFF)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# The saver goes from the installation folder to System32 (replacing an
# earlier one, closed first when it runs; one that will not go is replaced
# when Windows starts again, and the installer says so and ends with status
# 3010). Apps & features gets the uninstall entry's numbers as numbers, the
# size and the folder.
set(uninstall_key "Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Quorvane")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  Call QuorvaneCloseRunning
  ClearErrors
  Delete '$SYSDIR\\\\Quorvane.scr'
  IfErrors 0 +4
    Rename /REBOOTOK '$INSTDIR\\\\Quorvane.scr' '$SYSDIR\\\\Quorvane.scr'
    Call QuorvaneTellRestart
    Goto +4
  Rename '$INSTDIR\\\\Quorvane.scr' '$SYSDIR\\\\Quorvane.scr'
  IfFileExists '$SYSDIR\\\\Quorvane.scr' +2
    Abort 'Quorvane.scr could not be put into $SYSDIR.'
  WriteRegDWORD SHCTX '${uninstall_key}' NoModify 1
  WriteRegDWORD SHCTX '${uninstall_key}' NoRepair 1
  WriteRegStr SHCTX '${uninstall_key}' InstallLocation '$INSTDIR'
  !insertmacro GetSizeCall '$INSTDIR' '/S=0K' $0 $1 $2
  IntOp $0 $0 + 1024
  WriteRegDWORD SHCTX '${uninstall_key}' EstimatedSize $0")
# The uninstaller closes a running Quorvane too, removes the saver (at the
# next start of Windows where it cannot go now), the Screen Saver setting
# that names it and the hidden lock file the saves made beside
# c:\\Windows\\Control.ini, where no save holds it.
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
  Call un.QuorvaneCloseRunning
  ClearErrors
  Delete '$SYSDIR\\\\Quorvane.scr'
  IfErrors 0 +3
    Delete /REBOOTOK '$SYSDIR\\\\Quorvane.scr'
    Call un.QuorvaneTellRestart
  Call un.QuorvaneForgetScreenSaver
  Delete '$WINDIR\\\\Control.ini.lock'")
set(CPACK_NSIS_CREATE_ICONS_EXTRA "
  CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\Quorvane settings.lnk' '$SYSDIR\\\\Quorvane.scr' '/c' '$INSTDIR\\\\QuorvaneWindow.exe' 0
  CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\Quorvane credits window.lnk' '$INSTDIR\\\\QuorvaneWindow.exe'")
# These lines come after the uninstaller's own registry deletions, so that
# the vendor's key (Software\Quorvane, empty once Software\Quorvane\Quorvane
# is gone) goes too.
set(CPACK_NSIS_DELETE_ICONS_EXTRA "
  Delete '$SMPROGRAMS\\\\$MUI_TEMP\\\\Quorvane settings.lnk'
  Delete '$SMPROGRAMS\\\\$MUI_TEMP\\\\Quorvane credits window.lnk'
  DeleteRegKey /ifempty SHCTX 'Software\\\\Quorvane'")
include(CPack)
