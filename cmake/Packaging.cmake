# The install layout and the Debian packages moncli and monhub, made by
# CPack's DEB generator:
#
#   cmake --build build && (cd build && cpack -G DEB)
#
# moncli holds the host, its plug-ins, the message and resource files, the
# libraries the programs share (platform/*, libmonhub: moncli embeds the hub
# engine), its manual page and completion scripts.  monhub holds the hub
# program, its manual page and completion scripts, the service unit, the
# default configuration and the state folder, and depends on moncli of the
# same version for the shared libraries, so that no file is in both.
#
# The shared libraries are private: they go to LISTNODES_PRIVATE_LIBDIR
# (lib/<multiarch>/moncli), the plug-ins below it, and the programs find them
# through a RUNPATH relative to themselves ($ORIGIN), so that an installed
# tree and one unpacked into a folder of its own both work.  Dependencies on
# other packages come from the libraries actually linked (dpkg-shlibdeps).
#
# Included from the top CMakeLists.txt before the folders: it defines the
# layout they install into, and includes CPack itself once the top folder
# has been read.
include_guard(GLOBAL)
include(GNUInstallDirs)

if(CMAKE_LIBRARY_ARCHITECTURE)
  set(private_libdir_default "lib/${CMAKE_LIBRARY_ARCHITECTURE}/moncli")
else()
  set(private_libdir_default "lib/moncli")
endif()
set(LISTNODES_PRIVATE_LIBDIR "${private_libdir_default}" CACHE PATH
    "Where the shared libraries of moncli and monhub are installed, below the prefix")
set(LISTNODES_PLUGIN_DIR "${LISTNODES_PRIVATE_LIBDIR}/plugins")
# Where Debian's zsh looks for the completion functions of packages.
set(LISTNODES_ZSH_COMPLETION_DIR "${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions" CACHE PATH
    "Where the zsh completion functions are installed, below the prefix")
# The unit, the default configuration and the maintainer scripts.
set(LISTNODES_SERVICE_DIR "${CMAKE_SOURCE_DIR}/hub/service" CACHE PATH
    "The folder of monhub.service, monhub.conf and debian/")

# The hardening Debian's own packages are built with (dpkg-buildflags):
# checked buffer routines where the optimiser sees the sizes, and the whole
# relocation table resolved at load and then read-only.  The sanitizer and
# fuzz builds keep their own instrumentation instead.
option(LISTNODES_HARDENING "Build with _FORTIFY_SOURCE and full RELRO" ON)
if(LISTNODES_HARDENING AND NOT LISTNODES_SANITIZE AND NOT LISTNODES_TSAN
   AND NOT LISTNODES_BUILD_FUZZ)
  add_compile_options(-fstack-protector-strong)
  # Decided here rather than by a generator expression, so that the flags the
  # build information records (wpt/cli) read as the compiler gets them.
  if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    add_compile_options(-D_FORTIFY_SOURCE=2)
  endif()
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()

# Programs in bin/ find the private libraries from where they are.
file(RELATIVE_PATH bin_to_private "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${LISTNODES_PRIVATE_LIBDIR}")
set(LISTNODES_PROGRAM_RPATH "$ORIGIN/${bin_to_private}")

# install_private_library(target...): a shared library of the programs,
# installed in LISTNODES_PRIVATE_LIBDIR with the libraries it links beside
# it, without the development link.
function(install_private_library)
  foreach(target ${ARGN})
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${target} LIBRARY DESTINATION ${LISTNODES_PRIVATE_LIBDIR} NAMELINK_SKIP
            COMPONENT moncli)
  endforeach()
endfunction()

# install_program(target COMPONENT component): a program in bin/.
function(install_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "COMPONENT" "")
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${LISTNODES_PROGRAM_RPATH}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${arg_COMPONENT})
endfunction()

# The package's copyright file and changelog, made from the templates in
# cmake/packaging/ for each package: /usr/share/doc/PACKAGE/.
set(LISTNODES_PACKAGE_MAINTAINER "listnodes developers <listnodes@example.org>" CACHE STRING
    "The Maintainer field of the Debian packages")
set(LISTNODES_PACKAGE_RELEASE "1" CACHE STRING "The Debian revision of the packages")

function(listnodes_package_documents package)
  set(doc_dir ${CMAKE_BINARY_DIR}/packaging/${package})
  set(PACKAGE ${package})
  set(VERSION "${PROJECT_VERSION}-${LISTNODES_PACKAGE_RELEASE}")
  set(MAINTAINER "${LISTNODES_PACKAGE_MAINTAINER}")
  # The changelog is dated by the commit, as the manual pages are, so that two
  # builds of one commit make the same package.
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  if(NOT epoch)
    execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT epoch)
    set(epoch 0)
  endif()
  set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  string(TIMESTAMP DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  string(TIMESTAMP YEAR "%Y" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
  configure_file(${CMAKE_SOURCE_DIR}/cmake/packaging/copyright.in ${doc_dir}/copyright @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/packaging/changelog.in ${doc_dir}/changelog.Debian
                 @ONLY)
  # gzip -n: no name and no time stamp inside, as Debian's tools make it.
  add_custom_command(OUTPUT ${doc_dir}/changelog.Debian.gz
    COMMAND gzip -9nf --keep ${doc_dir}/changelog.Debian
    DEPENDS ${doc_dir}/changelog.Debian
    COMMENT "Compressing the changelog of ${package}"
    VERBATIM)
  add_custom_target(${package}_package_documents ALL DEPENDS ${doc_dir}/changelog.Debian.gz)
  install(FILES ${doc_dir}/copyright ${doc_dir}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${package})
endfunction()

# The monhub package's own files from LISTNODES_SERVICE_DIR: each is
# installed when it is there.
function(listnodes_service_files)
  set(dir ${LISTNODES_SERVICE_DIR})
  # /etc, /var and /lib/systemd/system for the prefix /usr (where Debian 12's
  # packages put their units; lintian warns about /usr/lib/systemd/system),
  # decided when installing: cpack installs with the prefix /usr, while
  # "cmake --install --prefix DIR" keeps everything inside DIR.
  install(CODE [[
    get_filename_component(listnodes_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
    if(listnodes_prefix MATCHES "^/(usr/?)?$")
      set(LISTNODES_INSTALL_ROOT "")
    else()
      string(REGEX REPLACE "^/*(.*[^/])/*$" "\\1/" LISTNODES_INSTALL_ROOT "${listnodes_prefix}")
    endif()
  ]] COMPONENT monhub)
  # Absolute to CMake (DESTDIR goes before them), completed when installing.
  set(root "/\${LISTNODES_INSTALL_ROOT}")
  if(EXISTS ${dir}/monhub.service)
    install(FILES ${dir}/monhub.service DESTINATION "${root}lib/systemd/system" COMPONENT monhub)
  endif()
  if(EXISTS ${dir}/monhub.conf)
    install(FILES ${dir}/monhub.conf DESTINATION "${root}etc/monhub" COMPONENT monhub)
    set(conffiles ${CMAKE_BINARY_DIR}/packaging/monhub/conffiles)
    file(WRITE ${conffiles} "/etc/monhub/monhub.conf\n")
    set_property(GLOBAL APPEND PROPERTY LISTNODES_MONHUB_CONTROL_EXTRA ${conffiles})
  endif()
  # The state folder; the maintainer scripts give it to the system user.
  install(DIRECTORY DESTINATION "${root}var/lib/monhub" COMPONENT monhub)
  foreach(script postinst prerm postrm)
    if(EXISTS ${dir}/debian/${script})
      set_property(GLOBAL APPEND PROPERTY LISTNODES_MONHUB_CONTROL_EXTRA ${dir}/debian/${script})
    endif()
  endforeach()
endfunction()

# The CPack settings, read once every folder has declared its files.
macro(listnodes_packaging_finish)
  listnodes_package_documents(moncli)
  listnodes_package_documents(monhub)
  listnodes_service_files()

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME moncli)
  set(CPACK_PACKAGE_VENDOR "listnodes developers")
  set(CPACK_PACKAGE_CONTACT "${LISTNODES_PACKAGE_MAINTAINER}")
  set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CPACK_COMPONENTS_ALL moncli monhub)
  set(CPACK_COMPONENTS_GROUPING IGNORE)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE "${LISTNODES_PACKAGE_RELEASE}")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LISTNODES_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # dpkg-shlibdeps finds the libraries of the package itself here.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
      ${CMAKE_BINARY_DIR}/lib)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

  set(CPACK_DEBIAN_MONCLI_PACKAGE_NAME moncli)
  set(CPACK_DEBIAN_MONCLI_PACKAGE_SECTION utils)
  # libcurl is loaded when moncli first speaks HTTP, not linked
  # (host/transport/curl_library.h), so dpkg-shlibdeps cannot see it.
  set(CPACK_DEBIAN_MONCLI_PACKAGE_DEPENDS "libcurl4")
  set(CPACK_COMPONENT_MONCLI_DESCRIPTION
      "command line of the node monitoring hub
moncli runs the commands of its plug-ins against a hub: listnodes prints the
nodes of the operating-system agents with product, version and online state,
describesystem what the hub knows of one managed system. It asks a remote hub
over HTTPS or an embedded hub in a local database file, and prints tables,
CSV, JSON or YAML.
.
This package holds moncli, its plug-ins, message and resource files, the
libraries it shares with monhub, the manual page and shell completion.")

  set(CPACK_DEBIAN_MONHUB_PACKAGE_NAME monhub)
  set(CPACK_DEBIAN_MONHUB_PACKAGE_SECTION net)
  # adduser makes the system user in postinst.
  set(CPACK_DEBIAN_MONHUB_PACKAGE_DEPENDS "adduser")
  set(CPACK_COMPONENT_MONHUB_DESCRIPTION
      "hub server of the moncli node monitoring
monhub keeps the hub's store of nodes and systems, in SQLite or PostgreSQL,
with its users and sessions, and answers moncli's queries as SOAP over HTTP
or HTTPS, with limits on what each query may cost.
.
This package holds monhub, its manual page and shell completion, a systemd
service unit that runs it as the system user monhub, and a default
configuration in /etc/monhub.")
  set(CPACK_COMPONENT_MONHUB_DEPENDS moncli)
  get_property(monhub_control_extra GLOBAL PROPERTY LISTNODES_MONHUB_CONTROL_EXTRA)
  set(CPACK_DEBIAN_MONHUB_PACKAGE_CONTROL_EXTRA "${monhub_control_extra}")

  include(CPack)
  cpack_add_component(moncli DISPLAY_NAME "moncli")
  cpack_add_component(monhub DISPLAY_NAME "monhub" DEPENDS moncli)
endmacro()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL listnodes_packaging_finish)
