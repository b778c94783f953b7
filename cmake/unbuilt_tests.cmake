# Read by ctest (through a test program's <program>_unbuilt.cmake, see qv_unbuilt_tests in
# modules.cmake) with qv_unbuilt_program, qv_unbuilt_sources, qv_unbuilt_message and
# qv_unbuilt_cmake set. When the program is missing, each TEST, TEST_F and TEST_P of its sources
# becomes a test of the same name that fails and prints how to build the program.
if(EXISTS "${qv_unbuilt_program}")
  return()
endif()
set(qv_unbuilt_space "[ \t\r\n]*")
set(qv_unbuilt_word "[A-Za-z0-9_]+")
foreach(qv_unbuilt_source IN LISTS qv_unbuilt_sources)
  file(READ "${qv_unbuilt_source}" qv_unbuilt_text)
  # The character before TEST keeps MY_TEST( and TYPED_TEST( out.
  string(REGEX MATCHALL
         "(^|[^A-Za-z0-9_])TEST(_F|_P)?\\(${qv_unbuilt_space}${qv_unbuilt_word},${qv_unbuilt_space}${qv_unbuilt_word}"
         qv_unbuilt_found "${qv_unbuilt_text}")
  foreach(qv_unbuilt_test IN LISTS qv_unbuilt_found)
    string(REGEX REPLACE
           ".*\\(${qv_unbuilt_space}(${qv_unbuilt_word}),${qv_unbuilt_space}(${qv_unbuilt_word})$"
           "\\1.\\2" qv_unbuilt_test "${qv_unbuilt_test}")
    add_test("${qv_unbuilt_test}" "${qv_unbuilt_cmake}" -E echo "${qv_unbuilt_message}")
    set_tests_properties("${qv_unbuilt_test}" PROPERTIES WILL_FAIL TRUE)
  endforeach()
endforeach()
