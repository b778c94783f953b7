# `cpack -G DEB` in a build folder: a Debian package of what `cmake --install` puts under /usr,
# its library dependencies computed by dpkg-shlibdeps from the installed launcher.
set(CPACK_PACKAGE_NAME quorvan)
set(CPACK_PACKAGE_VENDOR "Quorvan")
set(CPACK_PACKAGE_CONTACT "Quorvan developers <dev@quorvan.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Quorvan launcher: setup, configuration and online rooms for a tailored MK8D PC runtime")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The machine facts read the graphics devices and displays through these tools; without them the
# launcher still runs and shows less.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pciutils, x11-xserver-utils")
include(CPack)
