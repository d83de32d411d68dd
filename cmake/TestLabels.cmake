# label_discovered_tests(TARGET LABEL...): gives every GoogleTest case of
# TARGET that gtest_discover_tests(... TEST_LIST TARGET_TESTS) found all of
# the labels.  gtest_discover_tests writes its PROPERTIES out as one flat
# list, in which a list value such as "faults;threads" falls apart (the
# cases got the first label alone), so the labels are set by a script of
# their own that CTest runs once the list of the cases is read.
function(label_discovered_tests target)
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
  file(WRITE "${script}"
       "foreach(test IN LISTS ${target}_TESTS)\n"
       "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${ARGN}\")\n"
       "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()
