# The Debian package, made with cpack -G DEB in the build folder. Included
# from the top CMakeLists.txt, where CPack must be set up: the package holds
# what every folder installs.
set(CPACK_PACKAGE_NAME zelmarfocus)
set(CPACK_PACKAGE_VENDOR "ZelmarFocus maintainers")
set(CPACK_PACKAGE_CONTACT "ZelmarFocus maintainers <maintainers@users.noreply.c-seed-c63f6734.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "display of a telescope focuser's digital position readout")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# X comes with Qt's GUI library; Wayland and the fonts that match the layout best are extra.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, fonts-liberation")
# indi_zelmarfocus is run by an INDI server.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "indi-bin")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(CMAKE_CROSSCOMPILING)
  # A cross build's package is for the target's architecture, not dpkg's own;
  # dpkg-shlibdeps finds the target's libraries in the sysroot and their
  # packages in a database of what was unpacked there (scripts/build-arm64.sh).
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_SYSROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
  set(CPACK_ZELMAR_SYSROOT ${CMAKE_SYSROOT})
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cross_shlibdeps.cmake)
endif()
# The night colour library is private and loaded by its full path: the package
# needs no ldconfig calls, and without maintainer scripts apt remove leaves no
# record of it behind.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_without_ldconfig.cmake)
set(CPACK_PACKAGE_DESCRIPTION "ZelmarFocus shows the position of a telescope focuser's digital readout unit
on a serial port (4800 baud, even parity, 7 data bits, 2 stop bits), read once
or continuously. It keeps a zero mark and four setpoints with notes, colours
the setpoints by nearness, and has a red night scheme.

The package also holds indi_zelmarfocus, an INDI driver that serves the
reading to capture programs on the network (KStars/Ekos), so that cameras
write it into their FITS headers; zelmarfocus-alpaca, which serves that
driver's reading as an ASCOM Alpaca focuser to Windows capture programs
(N.I.N.A., SGP, APT, MaxIm DL through the ASCOM Platform); and focuser-sim, a simulated readout unit on
a pseudo-terminal for trying the program without a focuser.")
include(CPack)
