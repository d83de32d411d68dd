# Script mode (see BuildInfo.cmake): writes OUTPUT from TEMPLATE with
# VERSION, the short commit of SOURCE_DIR's checkout and the commit's date.
# Outside a checkout of its own (a source archive, even one unpacked inside
# another checkout) the commit is "unknown"; so is the date, unless
# SOURCE_DATE_EPOCH gives it.
set(BUILD_COMMIT unknown)
set(epoch "")
find_program(GIT_PROGRAM git)
if(GIT_PROGRAM)
  execute_process(COMMAND ${GIT_PROGRAM} -C ${SOURCE_DIR} rev-parse --show-toplevel
                  OUTPUT_VARIABLE top RESULT_VARIABLE top_result
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  file(REAL_PATH "${SOURCE_DIR}" source_real)
  if(top_result EQUAL 0)
    file(REAL_PATH "${top}" top_real)
  endif()
  if(top_result EQUAL 0 AND top_real STREQUAL source_real)
    execute_process(COMMAND ${GIT_PROGRAM} -C ${SOURCE_DIR} log -1 --format=%h%n%ct HEAD
                    OUTPUT_VARIABLE head RESULT_VARIABLE head_result
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(head_result EQUAL 0 AND head MATCHES "^([0-9a-f]+)\n([0-9]+)$")
      set(BUILD_COMMIT ${CMAKE_MATCH_1})
      set(epoch ${CMAKE_MATCH_2})
    endif()
  endif()
endif()
if("$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(epoch $ENV{SOURCE_DATE_EPOCH})
endif()
if(epoch STREQUAL "")
  set(BUILD_DATE unknown)
else()
  # string(TIMESTAMP) reads the time from SOURCE_DATE_EPOCH when it is set.
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  string(TIMESTAMP BUILD_DATE "%Y-%m-%dT%H:%M:%SZ" UTC)
endif()
set(BUILD_VERSION ${VERSION})
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
# The same time for the manual pages' dates (cmake/man_page.cmake).
if(EPOCH_OUTPUT)
  file(CONFIGURE OUTPUT ${EPOCH_OUTPUT} CONTENT "${epoch}\n")
endif()
