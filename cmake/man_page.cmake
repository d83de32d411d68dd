# Script mode (see ManualPage.cmake): writes the manual page OUTPUT of
# PROGRAM with help2man.  The programs run in an empty environment of their
# own, so that no setting of whoever builds (a hub, a configuration file,
# plug-in paths) reaches the page or makes --version ask a hub.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/home)
get_filename_component(output_dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${output_dir})
set(clean_env env -i PATH=/usr/bin:/bin HOME=${WORK_DIR}/home XDG_CONFIG_HOME=${WORK_DIR}/home
              XDG_DATA_HOME=${WORK_DIR}/home LC_ALL=C.UTF-8)
if(EXISTS ${EPOCH_FILE})
  file(STRINGS ${EPOCH_FILE} epoch LIMIT_COUNT 1)
  if(epoch MATCHES "^[0-9]+$")
    list(APPEND clean_env SOURCE_DATE_EPOCH=${epoch})
  endif()
endif()

function(run_help out)
  execute_process(COMMAND ${clean_env} ${PROGRAM} ${ARGN} OUTPUT_VARIABLE text
                  RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${ARGN} failed (${result}): ${errors}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Text as roff that prints as it is.
function(roff_text out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

run_help(overview --help)
string(REPLACE ";" "\\;" overview "${overview}")
string(REPLACE "\n" ";" overview_lines "${overview}")

# The commands: the indented names under "Commands:" up to the next blank line.
set(commands "")
set(in_commands OFF)
set(option "")
set(environment "")
foreach(line IN LISTS overview_lines)
  if(line MATCHES "^[Cc]ommands:$")
    set(in_commands ON)
  elseif(in_commands AND line MATCHES "^  ([a-z][a-z0-9-]*)( |$)")
    list(APPEND commands ${CMAKE_MATCH_1})
  elseif(line STREQUAL "")
    set(in_commands OFF)
  endif()
  # "  --hub URL     the remote hub (MONCLI_HUB)": the variable of an option.
  if(line MATCHES "^  (--[a-z0-9-]+)")
    set(option ${CMAKE_MATCH_1})
  endif()
  if(option AND line MATCHES "\\(([A-Z][A-Z0-9_]+)[;)]")
    string(APPEND environment ".TP\n.B ${CMAKE_MATCH_1}\n")
    roff_text(option_text "${option}")
    string(APPEND environment "read as \\fB${option_text}\\fR is (see that option)\n")
  endif()
endforeach()

set(generated "${WORK_DIR}/generated.h2m")
set(sections "[COMMANDS]\n")
foreach(command IN LISTS commands)
  if(COMMAND_HELP STREQUAL "help")
    run_help(text help ${command})
  else()
    run_help(text ${command} --help)
  endif()
  roff_text(text "${text}")
  roff_text(name "${command}")
  string(APPEND sections ".SS ${name}\n.nf\n${text}.fi\n")
endforeach()
if(environment)
  string(APPEND sections "[ENVIRONMENT]\n${environment}")
endif()
file(WRITE ${generated} "${sections}")

# help2man reads the SYNOPSIS from "Usage:" and "or:" lines; our programs
# write "usage:" and indent the further forms.  A wrapper of the program's
# name shows help2man the same text in that spelling.
get_filename_component(program_name ${PROGRAM} NAME)
file(MAKE_DIRECTORY ${WORK_DIR}/bin)
set(wrapper ${WORK_DIR}/bin/${program_name})
file(WRITE ${wrapper} "#!/bin/sh\n\"${PROGRAM}\" \"$@\" | sed -e '1s/^usage: /Usage: /' "
                      "-e 's/^       ${program_name} /    or: ${program_name} /'\n")
file(CHMOD ${wrapper} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# The version alone: the page's footer has no room for the commit and date.
run_help(version_text --version)
if(NOT version_text MATCHES "^[^ \n]+ ([^ \n]+)")
  message(FATAL_ERROR "${PROGRAM} --version printed no version: ${version_text}")
endif()
execute_process(COMMAND ${clean_env} ${HELP2MAN} --no-info --version-string=${CMAKE_MATCH_1} --section=${SECTION} --name=${NAME_TEXT}
                        --include=${INCLUDE} --include=${generated} --output=${OUTPUT}.tmp
                        ${wrapper}
                RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${PROGRAM}: ${errors}")
endif()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
