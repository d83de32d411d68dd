# Manual pages made at build time by help2man from the programs' own
# --help and --version, so that the page says what the program says:
#
#   add_manual_page(PROGRAM target SECTION n NAME "one line"
#                   INCLUDE prose.h2m COMMAND_HELP help|--help
#                   [DEPENDS target-or-file...])
#
# man_page.cmake runs PROGRAM --help, and for each command it lists the
# command's help (PROGRAM help NAME, or PROGRAM NAME --help), and adds a
# COMMANDS section of those texts and an ENVIRONMENT section of the
# variables that the option lines name; INCLUDE adds what no help text
# says (description, files, exit status).  The page goes to
# build/share/man/manN/ and is installed in share/man/manN, compressed as
# Debian's manual pages are, in the package named after the program.  The pages are
# dated by the commit (SOURCE_DATE_EPOCH), not by the build.
include_guard(GLOBAL)
find_program(HELP2MAN_PROGRAM help2man)
if(NOT HELP2MAN_PROGRAM)
  message(WARNING "help2man was not found (scripts/install-deps installs it): no manual pages")
endif()

function(add_manual_page)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "PROGRAM;SECTION;NAME;INCLUDE;COMMAND_HELP" "DEPENDS")
  if(NOT HELP2MAN_PROGRAM)
    return()
  endif()
  set(dir ${CMAKE_BINARY_DIR}/share/man/man${arg_SECTION})
  set(page ${dir}/${arg_PROGRAM}.${arg_SECTION})
  get_filename_component(include ${arg_INCLUDE} ABSOLUTE)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${arg_PROGRAM}> -DSECTION=${arg_SECTION}
            -DNAME_TEXT=${arg_NAME} -DINCLUDE=${include} -DCOMMAND_HELP=${arg_COMMAND_HELP}
            -DOUTPUT=${page} -DHELP2MAN=${HELP2MAN_PROGRAM} -DEPOCH_FILE=${BUILD_INFO_EPOCH}
            -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/${arg_PROGRAM}-page
            -P ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake
    DEPENDS ${arg_PROGRAM} ${include} ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake ${BUILD_INFO_EPOCH}
            ${arg_DEPENDS}
    COMMENT "Writing the manual page ${arg_PROGRAM}(${arg_SECTION})"
    VERBATIM)
  # gzip -n: no name and no time stamp inside, so that one commit makes one file.
  set(compressed ${CMAKE_BINARY_DIR}/packaging/man/man${arg_SECTION}/${arg_PROGRAM}.${arg_SECTION}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging/man/man${arg_SECTION}
    COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh ${page} ${compressed}
    DEPENDS ${page}
    COMMENT "Compressing the manual page ${arg_PROGRAM}(${arg_SECTION})"
    VERBATIM)
  add_custom_target(${arg_PROGRAM}_manual_page ALL DEPENDS ${page} ${compressed})
  add_dependencies(${arg_PROGRAM}_manual_page build_info_source)
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${arg_SECTION}
          COMPONENT ${arg_PROGRAM})
endfunction()
