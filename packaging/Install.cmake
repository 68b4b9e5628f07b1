# Where `cmake --install` puts the programs, the module, the desktop files,
# the AppStream metadata and the man pages; and the Debian package (CPack's
# DEB generator) made from that same install.
include(GNUInstallDirs)

set(QUORVANE_MODULE_DIR ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
set(QUORVANE_MODULE ${CMAKE_INSTALL_PREFIX}/${QUORVANE_MODULE_DIR}/quorvane)
set(QUORVANE_GENERATED ${CMAKE_BINARY_DIR}/install-files)

install(TARGETS Quorvane QuorvaneWindow RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The daemon runs modules by their short lower-case names.
install(PROGRAMS $<TARGET_FILE:QuorvaneHack> DESTINATION ${QUORVANE_MODULE_DIR} RENAME quorvane)
# Stripping on install (cmake --install --strip, and CPack): install(TARGETS)
# strips only the two programs it installs and leaves the compiler's banner
# in them, so all three are stripped here, banners included.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program ${CMAKE_INSTALL_BINDIR}/Quorvane ${CMAKE_INSTALL_BINDIR}/QuorvaneWindow ${QUORVANE_MODULE_DIR}/quorvane)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${program}\")
    endforeach()
  endif()")

configure_file(desktop/quorvane.desktop.in ${QUORVANE_GENERATED}/quorvane.desktop @ONLY)
configure_file(desktop/com.quorvane.quorvane.metainfo.xml ${QUORVANE_GENERATED}/com.quorvane.quorvane.metainfo.xml @ONLY)
install(FILES desktop/quorvane.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
install(FILES ${QUORVANE_GENERATED}/quorvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications/screensavers)
install(FILES desktop/com.quorvane.quorvane.desktop desktop/com.quorvane.QuorvaneWindow.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QUORVANE_GENERATED}/com.quorvane.quorvane.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES desktop/com.quorvane.quorvane.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Man pages and the package's changelog, compressed as Debian ships them
# (gzip -9n: no name or time stamp inside, so the package is reproducible).
set(quorvane_gzipped)
foreach(page Quorvane.1 QuorvaneWindow.1 quorvane.6 changelog)
  if(page STREQUAL "changelog")
    set(source ${CMAKE_SOURCE_DIR}/packaging/changelog)
  else()
    set(source ${CMAKE_SOURCE_DIR}/man/${page})
  endif()
  configure_file(${source} ${QUORVANE_GENERATED}/${page} @ONLY)
  add_custom_command(OUTPUT ${QUORVANE_GENERATED}/${page}.gz
    COMMAND gzip -9nf -k ${QUORVANE_GENERATED}/${page}
    DEPENDS ${QUORVANE_GENERATED}/${page}
    COMMENT "Compressing ${page}")
  list(APPEND quorvane_gzipped ${QUORVANE_GENERATED}/${page}.gz)
endforeach()
add_custom_target(quorvane_install_files ALL DEPENDS ${quorvane_gzipped})
install(FILES ${QUORVANE_GENERATED}/Quorvane.1.gz ${QUORVANE_GENERATED}/QuorvaneWindow.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${QUORVANE_GENERATED}/quorvane.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${QUORVANE_GENERATED}/changelog.gz packaging/copyright packaging/README.Debian
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorvane)

# The Debian package: scripts/package.sh builds it (cpack -G DEB).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quorvane <packages@quorvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "credit-roll screen saver for X11")
# CPack puts the summary first and indents these lines under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Seven short lines of text climb from the bottom of a black screen to its
top, fading in from black to a chosen colour at mid-height and back to
black at the top.

This package holds the XScreenSaver module quorvane, the Quorvane program
with its settings dialog (Quorvane /c) for the lines and the colour, and
QuorvaneWindow, which shows the roll in a small window (Quorvane credits
in the desktop's menu).

MATE's screen saver lists it at once. XScreenSaver shows it only once it is
added to the programs: list of ~/.xscreensaver and the daemon runs: the
commands are given in /usr/share/doc/quorvane/README.Debian.

On Wayland desktops with the layer shell (sway, Hyprland, labwc) the
program quorvane-wayland shows the roll above every window on every
output, started by an idle daemon or on its own with --idle.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries' packages come from dpkg-shlibdeps; Qt's X11 platform plugin
# and the font are loaded at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The run time's event dispatcher wraps the platform's through Qt's private
# interface, which holds for the one Qt version it was built with.
find_package(Qt6 REQUIRED COMPONENTS Core)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-base-abi (= ${Qt6Core_VERSION}), fonts-dejavu-core")
# Qt's Wayland platform: Quorvane /c and QuorvaneWindow on a Wayland desktop.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xscreensaver | mate-screensaver, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
