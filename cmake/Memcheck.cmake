# Tests that run a program under valgrind's memcheck.
#
#   add_memcheck_test(NAME test COMMAND program [args...]
#                     [ENV VAR=value...] [OPTIONS valgrind-options...]
#                     [PROPERTIES test-properties...])
#
# The default options fail the test on any memcheck error and on every
# definite, indirect or possible leak.  OPTIONS replaces them.  ENV sets
# variables for the program only.  valgrind and the sanitizers do not mix:
# in a sanitized build no memcheck test is added, and every memcheck test
# carries the label no-sanitize.
#
# LISTNODES_VALGRIND names the valgrind program, for tests that drive it
# themselves (a script run by cmake -P); it is empty where valgrind is
# missing and in a sanitized build.
include_guard(GLOBAL)

find_program(VALGRIND valgrind)
if(VALGRIND AND NOT LISTNODES_SANITIZE)
  set(LISTNODES_VALGRIND ${VALGRIND})
else()
  set(LISTNODES_VALGRIND "")
endif()

set(LISTNODES_MEMCHECK_OPTIONS
  --quiet --leak-check=full --show-leak-kinds=definite,indirect,possible
  --errors-for-leak-kinds=definite,indirect,possible --error-exitcode=1)

function(add_memcheck_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME" "COMMAND;ENV;OPTIONS;PROPERTIES")
  if(NOT arg_NAME OR NOT arg_COMMAND)
    message(FATAL_ERROR "add_memcheck_test needs NAME and COMMAND")
  endif()
  if(NOT LISTNODES_VALGRIND)
    return()
  endif()
  if(NOT arg_OPTIONS)
    set(arg_OPTIONS ${LISTNODES_MEMCHECK_OPTIONS})
  endif()
  set(env)
  if(arg_ENV)
    set(env ${CMAKE_COMMAND} -E env ${arg_ENV})
  endif()
  add_test(NAME ${arg_NAME} COMMAND ${env} ${LISTNODES_VALGRIND} ${arg_OPTIONS} ${arg_COMMAND})
  set_tests_properties(${arg_NAME} PROPERTIES LABELS no-sanitize ${arg_PROPERTIES})
endfunction()
