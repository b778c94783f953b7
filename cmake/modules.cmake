# qv_module(<target> [DEPS <targets>...])
# A backend module is one folder of src/ whose .cpp files make one static library. Includes are
# rooted at src/ ("settings/settings.hpp"). The headers at the folder's top are what other modules
# may use; detail/ holds the module's internal parts, which only the module and its tests include
# (the layering test checks that).
function(qv_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/detail/*.cpp)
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

# qv_unit_test(<name> [LONG_TESTS] [OWN_DATA_DIR] [DEPS <targets>...] [ENV <NAME=value>...])
# One GoogleTest executable from the .cpp files of the calling folder. Tests get the source root,
# the build's bin folder and Debian's python3 as compile definitions, so they can run the fixture
# generators and the developer driver. ENV entries are set in the environment of every test of
# the program (for the children it starts; a test never changes its own environment).
# OWN_DATA_DIR gives every test a fresh QUORVAN_DATA_DIR of its own (tests/support/own_data_dir.sh)
# for the qv-dev runs it starts: tests run side by side, and qv-dev refuses a data folder that
# another process has open.
# LONG_TESTS marks a program that holds some of the longest tests: ctest starts its tests before
# the others (COST), so that a parallel run does not end with one of them running alone. ctest
# learns every test's time after a run in a build folder; this orders the first run too.
function(qv_unit_test name)
  cmake_parse_arguments(T "LONG_TESTS;OWN_DATA_DIR" "" "DEPS;ENV" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name} PRIVATE
    QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QV_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    QV_PYTHON="${QV_PYTHON}")
  qv_test_compile_settings(${name})
  # The tests run through `env`, which sets the entries, and the data folder's wrapper:
  # gtest_discover_tests of CMake 3.25 cannot pass a list-valued ENVIRONMENT property through to
  # the discovered tests.
  set(emulator "")
  if(T_OWN_DATA_DIR)
    list(APPEND emulator /bin/sh ${PROJECT_SOURCE_DIR}/tests/support/own_data_dir.sh)
  endif()
  if(T_ENV)
    list(APPEND emulator /usr/bin/env ${T_ENV})
  endif()
  if(emulator)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${emulator}")
  endif()
  set(cost 0)
  if(T_LONG_TESTS)
    set(cost 100)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES COST ${cost})
  qv_unbuilt_tests(${name} "${sources}")
endfunction()

# qv_unbuilt_tests(<target> <sources>)
# The tests of a program are listed by running it, so a program that is not built has none to
# match: `ctest -R 'Argument'` would pass without running them. When the program is missing, ctest
# lists instead one failing test per TEST, TEST_F and TEST_P of its sources, under the name that
# GoogleTest gives it (Suite.Name; a parameterised one without its instance prefix), which prints
# how to build the program. The sources are read each time ctest starts, so the names stay those
# of the files as they are.
function(qv_unbuilt_tests name sources)
  get_filename_component(preset ${CMAKE_BINARY_DIR} NAME)
  set(message "${name} is not built: cmake --build --preset ${preset} --target ${name}")
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_unbuilt.cmake)
  file(GENERATE OUTPUT ${script} CONTENT
"set(qv_unbuilt_program [==[$<TARGET_FILE:${name}>]==])
set(qv_unbuilt_sources [==[${sources}]==])
set(qv_unbuilt_message [==[${message}]==])
set(qv_unbuilt_cmake [==[${CMAKE_COMMAND}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/unbuilt_tests.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# Test programs are compiled with QV_TEST_CXX_FLAGS after the build's own flags (the sanitizer
# presets give -O0: the code under test keeps its optimisation, while the tests' own code, mostly
# GoogleTest and nlohmann templates, compiles in far less time and runs about as fast), and share
# one precompiled header of GoogleTest, nlohmann and the common standard headers
# (tests/pch/test_pch.hpp). Each is made once per build folder by qv_test_pch.
set(QV_TEST_CXX_FLAGS "" CACHE STRING "Compiler flags for the test programs' own sources, after the build's")
option(QV_TEST_PCH "Compile the test programs with a shared precompiled header" ON)

# The target that holds the tests' precompiled header; every test program reuses it, so it carries
# exactly the flags, definitions and libraries that every test program has.
function(qv_test_pch)
  if(NOT QV_TEST_PCH)
    return()
  endif()
  set(anchor ${CMAKE_CURRENT_BINARY_DIR}/qv_test_pch.cpp)
  file(CONFIGURE OUTPUT ${anchor} CONTENT "// Holds the test programs' precompiled header.\n")
  add_library(qv_test_pch OBJECT ${anchor})
  target_link_libraries(qv_test_pch PRIVATE GTest::gtest GTest::gmock nlohmann_json::nlohmann_json)
  target_compile_options(qv_test_pch PRIVATE ${QV_TEST_CXX_FLAGS} -pthread)
  target_precompile_headers(qv_test_pch PRIVATE ${PROJECT_SOURCE_DIR}/tests/pch/test_pch.hpp)
endfunction()

# -pthread everywhere: GTK's flags bring it to some test programs, and a precompiled header is
# used only where the macros it defines (_REENTRANT) are the same.
function(qv_test_compile_settings name)
  target_compile_options(${name} PRIVATE ${QV_TEST_CXX_FLAGS} -pthread)
  # g++ 12 at -O2 and above reports string concatenations of the tests' own code (file paths
  # joined with std::string's operator+) as writing out of bounds inside libstdc++'s memcpy: a
  # known false positive of its -Warray-bounds and -Wstringop-overflow, which the code under test
  # does not meet.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
  endif()
  if(QV_TEST_PCH)
    target_precompile_headers(${name} REUSE_FROM qv_test_pch)
  endif()
endfunction()
