# Installation and the Debian package: the programs in bin/, everything ORB looks for in its
# program directory (DEVICE.TBL, the tools, the example projects, the user guide) in
# share/orb/, the desktop entries and the icon where desktops look for them.
include(GNUInstallDirs)

set(ORB_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/orb)

install(TARGETS orb tarnwick-sim devprog RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS orb-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/man/orb-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(TARGETS mpasm RUNTIME DESTINATION ${ORB_SHARE_DIR})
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

set(CPACK_PACKAGE_NAME orb)
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_CONTACT "ORB developers <orb@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Development and debugging environment and device programmer for PIC microcontrollers")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Library dependencies come from the binaries; gputils is what the mpasm command runs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gputils")
include(CPack)
