# A command plug-in: a shared library that exports exactly the names of its
# export list and keeps everything else local.
#
#   add_command_plugin(target
#                      EXPORTS exports.txt
#                      SOURCES source...
#                      [INSTALL_RPATH rpath])
#
# The export list holds one name a line; lines starting with # are
# comments.  It becomes the version script <target>.map in the build tree
# ("global:" the names, "local: *"), which is rewritten only when its text
# changes; an edit of the list re-runs the configure step and relinks the
# plug-in.  The plug-in is installed in LISTNODES_PLUGIN_DIR
# (cmake/Packaging.cmake: lib/<multiarch>/moncli/plugins) in the package
# moncli, with INSTALL_RPATH (default: the shared libraries one level up).  Linking,
# include folders and anything else stay with the caller.
include_guard(GLOBAL)

function(add_command_plugin target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXPORTS;INSTALL_RPATH" "SOURCES")
  if(NOT arg_EXPORTS OR NOT arg_SOURCES)
    message(FATAL_ERROR "add_command_plugin(${target}) needs EXPORTS and SOURCES")
  endif()
  if(NOT DEFINED arg_INSTALL_RPATH)
    set(arg_INSTALL_RPATH "$ORIGIN/..")
  endif()
  get_filename_component(exports ${arg_EXPORTS} ABSOLUTE)

  file(STRINGS ${exports} export_lines REGEX "^[^#].*")
  set(version_script "{\n  global:\n")
  foreach(name ${export_lines})
    string(APPEND version_script "    ${name};\n")
  endforeach()
  string(APPEND version_script "  local:\n    *;\n};\n")
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  file(WRITE ${map}.tmp "${version_script}")
  configure_file(${map}.tmp ${map} COPYONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${exports})

  add_library(${target} SHARED ${arg_SOURCES})
  # The manual page and the completion scripts made at build time list every
  # plug-in's commands (cmake/ManualPage.cmake, cmake/CompletionScripts.cmake).
  set_property(GLOBAL APPEND PROPERTY LISTNODES_COMMAND_PLUGINS ${target})
  target_link_options(${target} PRIVATE -Wl,--version-script=${map})
  set_target_properties(${target} PROPERTIES
    LINK_DEPENDS ${map}
    INSTALL_RPATH "${arg_INSTALL_RPATH}")
  install(TARGETS ${target} LIBRARY DESTINATION ${LISTNODES_PLUGIN_DIR} COMPONENT moncli)
endfunction()
