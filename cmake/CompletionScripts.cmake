# The completion scripts of a program, made at build time by the program
# itself ("PROGRAM completion SHELL") and installed where bash-completion,
# zsh and fish look for them:
#
#   add_completion_scripts(target [DEPENDS target-or-file...])
#
# build/share/bash-completion/completions/NAME, build/share/zsh/site-functions/_NAME
# and build/share/fish/vendor_completions.d/NAME.fish, installed in share/ likewise
# (zsh's in LISTNODES_ZSH_COMPLETION_DIR, where Debian's zsh looks) in the
# package named after the program.
# They hold the commands of the plug-ins built with it; a plug-in added later
# completes with "source <(moncli completion bash)".
include_guard(GLOBAL)

function(add_completion_scripts target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPENDS")
  set(outputs "")
  foreach(shell bash zsh fish)
    if(shell STREQUAL "bash")
      set(dir bash-completion/completions)
      set(file ${target})
    elseif(shell STREQUAL "zsh")
      set(dir zsh/site-functions)
      set(file _${target})
    else()
      set(dir fish/vendor_completions.d)
      set(file ${target}.fish)
    endif()
    set(output ${CMAKE_BINARY_DIR}/share/${dir}/${file})
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DSHELL_NAME=${shell}
              -DOUTPUT=${output} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/${target}-completion
              -P ${CMAKE_SOURCE_DIR}/cmake/completion_file.cmake
      DEPENDS ${target} ${CMAKE_SOURCE_DIR}/cmake/completion_file.cmake ${arg_DEPENDS}
      COMMENT "Writing the ${shell} completion of ${target}"
      VERBATIM)
    if(shell STREQUAL "zsh")
      set(destination ${LISTNODES_ZSH_COMPLETION_DIR})
    else()
      set(destination ${CMAKE_INSTALL_DATADIR}/${dir})
    endif()
    install(FILES ${output} DESTINATION ${destination} COMPONENT ${target})
    list(APPEND outputs ${output})
  endforeach()
  add_custom_target(${target}_completion_scripts ALL DEPENDS ${outputs})
endfunction()
