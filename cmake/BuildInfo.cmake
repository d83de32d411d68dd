# build_info: the program's version, the commit it was built from and that
# commit's date (platform/buildinfo/build_info.h).
#
# The source that holds them is written at every build by
# build_info_source.cmake, and rewritten only when a value changed, so a new
# commit recompiles one file and an unchanged tree nothing.  The date is the
# commit's, or SOURCE_DATE_EPOCH when it is set, never the time of the
# build: two builds of one commit are the same.
set(BUILD_INFO_SOURCE ${CMAKE_BINARY_DIR}/generated/build_info.cpp)
# The commit's time in seconds (empty outside a checkout), for the manual pages.
set(BUILD_INFO_EPOCH ${CMAKE_BINARY_DIR}/generated/source_date_epoch)
add_custom_target(build_info_source
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUTPUT=${BUILD_INFO_SOURCE}
          -DVERSION=${PROJECT_VERSION} -DEPOCH_OUTPUT=${BUILD_INFO_EPOCH} -DTEMPLATE=${CMAKE_CURRENT_LIST_DIR}/build_info.cpp.in
          -P ${CMAKE_CURRENT_LIST_DIR}/build_info_source.cmake
  BYPRODUCTS ${BUILD_INFO_SOURCE} ${BUILD_INFO_EPOCH}
  COMMENT "Reading the version and commit"
  VERBATIM)
