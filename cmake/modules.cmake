# qv_module(<target> [DEPS <targets>...])
# A backend module is one folder of src/ whose .cpp files make one static library. Includes are
# rooted at src/ ("settings/settings.hpp").
function(qv_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${M_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

# qv_unit_test(<name> [DEPS <targets>...] [ENV <NAME=value>...])
# One GoogleTest executable from the .cpp files of the calling folder. Tests get the source root,
# the build's bin folder and Debian's python3 as compile definitions, so they can run the fixture
# generators and the developer driver. ENV entries are set in the environment of every test of
# the program (for the children it starts; a test never changes its own environment).
function(qv_unit_test name)
  cmake_parse_arguments(T "" "" "DEPS;ENV" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name} PRIVATE
    QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QV_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    QV_PYTHON="${QV_PYTHON}")
  if(T_ENV)
    # The tests run through `env`, which sets the entries: gtest_discover_tests of CMake 3.25
    # cannot pass a list-valued ENVIRONMENT property through to the discovered tests.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "/usr/bin/env;${T_ENV}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()
