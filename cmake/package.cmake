# `cpack -G DEB` in a build folder: a Debian package of what `cmake --install` puts under /usr,
# its library dependencies computed by dpkg-shlibdeps from the installed launcher. Installing and
# packaging take the launcher that the build made (they build nothing: the test programs and
# tools are not theirs to build).
set(CPACK_PACKAGE_NAME quorvan)
set(CPACK_PACKAGE_VENDOR "Quorvan")
set(CPACK_PACKAGE_CONTACT "Quorvan developers <dev@quorvan.invalid>")
# The synopsis (below 80 characters, not starting with the package's name) and the extended
# description.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "setup, configuration and online rooms for a tailored MK8D PC runtime")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quorvan prepares, configures and starts a PC runtime of one game from files
the user owns: game packages, key files and firmware. It checks and converts
the packages, installs the engines it drives, sets graphics, controls and
audio, and hosts or joins online rooms.

The launcher's window is a web page shown by GTK 3 and WebKitGTK. The engines
themselves are not part of this package: the launcher finds them where they
are installed.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# Not "games": Debian keeps that section for games, whose programs live in /usr/games, and the
# launcher is a tool that starts one (it finds its resource folder from its own bin/ folder).
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The machine facts read the graphics devices and displays through these tools; without them the
# launcher still runs and shows less.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pciutils, x11-xserver-utils")

# The package's documents (Debian policy 12.5, 12.7): the copyright in the machine-readable format,
# the Archivo font's licence with it, and the changelog, compressed without a time stamp.
set(qv_debian_version ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(qv_debian_doc ${CMAKE_BINARY_DIR}/debian-doc)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog
               @ONLY)
file(MAKE_DIRECTORY ${qv_debian_doc})
execute_process(COMMAND gzip -9nc INPUT_FILE ${CMAKE_BINARY_DIR}/debian/changelog
                OUTPUT_FILE ${qv_debian_doc}/changelog.Debian.gz COMMAND_ERROR_IS_FATAL ANY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${qv_debian_doc}/copyright COPYONLY)
set(CPACK_INSTALLED_DIRECTORIES "${qv_debian_doc};${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/quorvan")
include(CPack)
