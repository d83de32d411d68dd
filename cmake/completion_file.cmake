# Script mode (see CompletionScripts.cmake): PROGRAM completion SHELL_NAME
# into OUTPUT, run in an empty environment so that no plug-in path or
# setting of whoever builds reaches the script.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
get_filename_component(output_dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${output_dir})
execute_process(COMMAND env -i PATH=/usr/bin:/bin HOME=${WORK_DIR} XDG_CONFIG_HOME=${WORK_DIR}
                        XDG_DATA_HOME=${WORK_DIR} LC_ALL=C.UTF-8 ${PROGRAM} completion ${SHELL_NAME}
                OUTPUT_FILE ${OUTPUT}.tmp RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT}.tmp)
  message(FATAL_ERROR "${PROGRAM} completion ${SHELL_NAME} failed (${result}): ${errors}")
endif()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
