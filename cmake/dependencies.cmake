# Every outside library comes from Debian's packages (scripts/install-deps.sh; those that only the
# tests need with --tests).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)

if(NOT QV_FUZZ)
  find_package(fmt REQUIRED)
  pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
  pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
  pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
  pkg_check_modules(MINIUPNPC REQUIRED IMPORTED_TARGET miniupnpc)
  pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
  pkg_check_modules(SOUP REQUIRED IMPORTED_TARGET libsoup-3.0)
  # UndefinedBehaviorSanitizer's vptr check against JavaScriptCore, which is built without RTTI: a
  # program exports all its symbols (gmodule's flags carry --export-dynamic), so its checked copy
  # of std::_Sp_counted_base's members, compiled from the same libstdc++ header, takes the place
  # of JavaScriptCore's own, and JavaScriptCore's shared_ptr releases run through it. Its vtables
  # have no type_info, so the check finds no object of that type and ends the program, in
  # JSC::VM::~VM() when the window's JavaScript context is released after some idle seconds.
  # Those members alone stay out of a sanitized program's dynamic symbols, so each library runs
  # its own copy; the program's own shared_ptr code keeps the check.
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*(undefined|vptr)")
    set(qv_webkit_exports ${PROJECT_SOURCE_DIR}/cmake/sanitized_webkit_exports.map)
    set_property(TARGET PkgConfig::WEBKIT APPEND
                 PROPERTY INTERFACE_LINK_OPTIONS "LINKER:--version-script=${qv_webkit_exports}")
    set_property(TARGET PkgConfig::WEBKIT APPEND PROPERTY INTERFACE_LINK_DEPENDS ${qv_webkit_exports})
  endif()
endif()

# The test programs and what only they need: GoogleTest, nlohmann (an independent JSON reader and
# writer that the launcher's own JSON layer is checked against) and Debian's python3 with
# python3-cryptography and python3-zstandard for the fixture generators. QV_TESTS turns them on or
# off; left unset, they are built where GoogleTest and nlohmann are installed, so a machine set up
# only to build and run the launcher configures without them.
if(NOT QV_FUZZ)
  if(NOT DEFINED QV_TESTS)
    find_package(GTest QUIET)
    find_package(nlohmann_json 3 QUIET)
    if(GTest_FOUND AND nlohmann_json_FOUND)
      set(QV_TESTS ON)
    else()
      set(QV_TESTS OFF)
      message(STATUS "Test programs: not built (GoogleTest or nlohmann missing: "
                     "bash scripts/install-deps.sh --tests installs them)")
    endif()
  endif()
  if(QV_TESTS)
    find_package(GTest REQUIRED)
    find_package(nlohmann_json 3 REQUIRED)
    find_program(QV_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
    if(NOT QV_PYTHON)
      find_program(QV_PYTHON NAMES python3 REQUIRED)
    endif()
  endif()
endif()
