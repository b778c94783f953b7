# The launcher's files outside its executable, and where they are installed. Included from
# src/CMakeLists.txt, where the launcher and its page are defined.
#
# The launcher looks for its resource folder at <prefix>/lib/quorvan-launcher beside its own bin/
# folder. The build stages the same folder beside its bin/, so a launcher started from the build
# tree finds the same files as an installed one.
include(GNUInstallDirs)

set(qv_resource_name quorvan-launcher)
set(qv_staged_resources ${CMAKE_BINARY_DIR}/lib/${qv_resource_name})
set(qv_staged_fonts ${qv_staged_resources}/fonts)

# The overlay font that the Emulator engine draws with: the page build converts it from the
# fontsource package into the page's source tree, where it is taken from here.
set(qv_font_src ${PROJECT_SOURCE_DIR}/apps/launcher/src/assets/fonts)
if(QV_BUILT_PAGE_DIR)
  set(qv_font_deps "")
else()
  set(qv_font_deps ${qv_page_stamp})
endif()
add_custom_command(
  OUTPUT ${qv_staged_fonts}/Archivo-Variable.ttf ${qv_staged_fonts}/OFL.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${qv_staged_fonts}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${qv_font_src}/Archivo-Variable.ttf
          ${qv_font_src}/OFL.txt ${qv_staged_fonts}
  DEPENDS ${qv_font_deps}
  COMMENT "Staging the launcher's resource folder")
add_custom_target(qv_resources ALL
                  DEPENDS ${qv_staged_fonts}/Archivo-Variable.ttf ${qv_staged_fonts}/OFL.txt)
add_dependencies(quorvan-launcher qv_resources)

# The manual page, with the project's version, compressed as Debian policy wants it: gzip -9
# without a name or time stamp, so the same page always gives the same file. Made with the
# launcher, whose installation takes it.
set(qv_man_page ${CMAKE_BINARY_DIR}/man/quorvan-launcher.1)
set(qv_man_page_gz ${qv_man_page}.gz)
configure_file(${PROJECT_SOURCE_DIR}/packaging/man/quorvan-launcher.1 ${qv_man_page} @ONLY)
add_custom_command(
  OUTPUT ${qv_man_page_gz}
  COMMAND gzip -9nkf ${qv_man_page}
  DEPENDS ${qv_man_page}
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(qv_man_page ALL DEPENDS ${qv_man_page_gz})
add_dependencies(quorvan-launcher qv_man_page)

set(qv_desktop_dir ${PROJECT_SOURCE_DIR}/src/app/desktop)
install(TARGETS quorvan-launcher RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The resource folder sits at lib/ whatever the system's library folder is called: the launcher
# derives it from its own bin/ folder.
install(DIRECTORY ${qv_staged_resources}/ DESTINATION lib/${qv_resource_name})
install(FILES ${qv_desktop_dir}/quorvan-launcher.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${qv_desktop_dir}/quorvan-launcher.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${qv_man_page_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
