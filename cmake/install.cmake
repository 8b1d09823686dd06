# Installation and the Debian package: the programs in bin/ (mpasm too: ORB looks for its
# tools beside its own executable, and a program file has no place in share/), everything
# else ORB looks for in its program directory (DEVICE.TBL, the example projects, the user
# guide) in share/orb/, the manual pages, the package's copyright and changelog, the desktop
# entries, the AppStream metainfo and the icon where Debian and the desktops look for them.
include(GNUInstallDirs)

set(ORB_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/orb)

install(TARGETS orb tarnwick-sim devprog mpasm RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS orb-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${ORB_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright ${ORB_CHANGELOG}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orb)
install(FILES ${PROJECT_SOURCE_DIR}/data/DEVICE.TBL DESTINATION ${ORB_SHARE_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/guide/ DESTINATION ${ORB_SHARE_DIR}/guide)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/examples/ DESTINATION ${ORB_SHARE_DIR}/examples
        PATTERN ".gitignore" EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${ORB_SHARE_DIR}/docs)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${ORB_SHARE_DIR}/docs)
install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/orb.desktop
              ${PROJECT_SOURCE_DIR}/data/desktop/devprog.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/orb.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/org.example.orb.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_PACKAGE_NAME orb)
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_CONTACT "ORB developers <orb@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PIC microcontroller IDE, emulator debugger and programmer")
# The package's long description; CPack indents it and turns the empty line into " .".
set(CPACK_PACKAGE_DESCRIPTION
    "ORB edits, builds and debugs programs for PIC16C5x (12-bit core) and
PIC16Cxx (14-bit core) microcontrollers: a project per source file, the
mpasm command over gputils' gpasm for MPASM sources, and debugging in a
Tarnwick 5X, XX or Halvard in-circuit emulator on a serial port, with views
of the code, the registers, the EEPROM, a watch list and the trace.

tarnwick-sim is a simulated emulator on a pseudo-terminal for work without
the hardware; devprog programs and verifies parts on a parallel-port
CHIPWRITER, in a terminal or unattended.")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Library dependencies come from the binaries; gputils is what the mpasm command runs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gputils")
include(CPack)
