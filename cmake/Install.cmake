# Install rules and Debian packages, following Debian's conventions for a
# module a host loads with dlopen: the module in a private directory,
# /usr/lib/<multiarch triplet>/ambrel/, without SONAME or development
# symlink. Components, one package each:
#   module  ambrel         the module, its licence notices, and the
#                          emulator of its architecture beside it, through
#                          which the other architecture's ambrel-host checks
#                          this module
#   dev     ambrel-dev     ambrel/host_abi.h, ambrel/store_files.h,
#                          ambrel/store_schema.h, ambrel/version.h,
#                          ambrel.pc, the
#                          CMake package configuration
#   tools   ambrel-tools   the host emulator, ambrel-host
#   debug   ambrel-dbgsym  the debug files of the module and the emulator
# `cpack -G DEB` in a build tree makes the packages of its architecture.

# The directories come from cmake/InstallDirs.cmake.
include(CMakePackageConfigHelpers)

# The licence notices: the project's own, and that of TinyXML, which the
# module links statically, as Debian's package of it ships it. Both go beside
# the module, in the build tree and installed, and make each package's
# copyright file.
find_file(AMBREL_TINYXML_NOTICE copyright
  PATHS /usr/share/doc/libtinyxml-dev /usr/share/doc/libtinyxml2.6.2v5 NO_DEFAULT_PATH
  DOC "TinyXML's licence notice")
if(NOT AMBREL_TINYXML_NOTICE)
  message(FATAL_ERROR "TinyXML's licence notice not found; set AMBREL_TINYXML_NOTICE")
endif()
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE COPYONLY)
configure_file(${AMBREL_TINYXML_NOTICE} ${PROJECT_BINARY_DIR}/LICENSE.TinyXML COPYONLY)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE AMBREL_LICENSE_TEXT)
file(READ ${AMBREL_TINYXML_NOTICE} AMBREL_TINYXML_TEXT)
file(WRITE ${PROJECT_BINARY_DIR}/packaging/copyright
  "Ambrel\n\n${AMBREL_LICENSE_TEXT}\n"
  "The module links TinyXML statically. Its notice, as Debian's package of it\n"
  "ships it:\n\n${AMBREL_TINYXML_TEXT}")

install(TARGETS ambrel LIBRARY DESTINATION ${AMBREL_MODULE_DIR} COMPONENT module)
install(FILES ${PROJECT_BINARY_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE.TinyXML
        DESTINATION ${AMBREL_MODULE_DIR} COMPONENT module)
install(TARGETS ambrel-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
install(TARGETS ambrel-host RUNTIME DESTINATION ${AMBREL_MODULE_DIR} COMPONENT module)
install(FILES ${PROJECT_SOURCE_DIR}/include/ambrel/host_abi.h
              ${PROJECT_SOURCE_DIR}/include/ambrel/store_files.h
              ${PROJECT_SOURCE_DIR}/include/ambrel/store_schema.h
              ${AMBREL_GENERATED_INCLUDE_DIR}/ambrel/version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ambrel COMPONENT dev)

# Debug files where gdb looks for a debug link: /usr/lib/debug/<binary's dir>/.
if(NOT AMBREL_SANITIZE)
  install(FILES $<TARGET_FILE:ambrel>.debug
          DESTINATION "lib/debug\${CMAKE_INSTALL_PREFIX}/${AMBREL_MODULE_DIR}" COMPONENT debug)
  install(FILES $<TARGET_FILE:ambrel-host>.debug
          DESTINATION "lib/debug\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}" COMPONENT debug)
endif()

# pkg-config file, written at install time with the prefix installed to.
set(AMBREL_INSTALL_PREFIX "@AMBREL_INSTALL_PREFIX@")
configure_file(${CMAKE_CURRENT_LIST_DIR}/ambrel.pc.in ${PROJECT_BINARY_DIR}/packaging/ambrel.pc.in
               @ONLY)
install(CODE "
  file(READ \"${PROJECT_BINARY_DIR}/packaging/ambrel.pc.in\" text)
  string(REPLACE \"@AMBREL_INSTALL_PREFIX@\" \"\${CMAKE_INSTALL_PREFIX}\" text \"\${text}\")
  set(pc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/ambrel.pc\")
  file(WRITE \"\${pc}\" \"\${text}\")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc}\")
  message(STATUS \"Installing: \${pc}\")" COMPONENT dev)

# CMake package configuration, relocatable.
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ambrelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/packaging/ambrelConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ambrel
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR AMBREL_MODULE_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/packaging/ambrelConfigVersion.cmake
  VERSION ${AMBREL_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/packaging/ambrelConfig.cmake
              ${PROJECT_BINARY_DIR}/packaging/ambrelConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ambrel COMPONENT dev)

# ---------------------------------------------------------------------------
# Debian packages. The upstream changelog is CHANGELOG.md; the Debian
# changelog has one entry per packaged release, dated as CHANGELOG.md dates it,
# so that the files that both architectures' packages hold are identical.
set(AMBREL_DEBIAN_REVISION 1)
set(AMBREL_PACKAGE_VERSION ${AMBREL_VERSION}-${AMBREL_DEBIAN_REVISION})
set(AMBREL_MAINTAINER "Ambrel developers <developers@ambrel.invalid>")
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md AMBREL_RELEASE_LINE
     REGEX "^## ${AMBREL_VERSION} - [0-9]+-[0-9]+-[0-9]+$")
if(NOT AMBREL_RELEASE_LINE MATCHES "([0-9]+-[0-9]+-[0-9]+)$")
  message(FATAL_ERROR "CHANGELOG.md has no heading '## ${AMBREL_VERSION} - YYYY-MM-DD'")
endif()
set(AMBREL_RELEASE_DAY ${CMAKE_MATCH_1})
execute_process(COMMAND date -u -R -d "${CMAKE_MATCH_1} 12:00"
                OUTPUT_VARIABLE AMBREL_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
file(WRITE ${PROJECT_BINARY_DIR}/packaging/changelog.Debian
  "ambrel (${AMBREL_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
  "  * Release ${AMBREL_VERSION}; see changelog.gz.\n\n"
  " -- ${AMBREL_MAINTAINER}  ${AMBREL_RELEASE_DATE}\n")
find_program(AMBREL_GZIP gzip REQUIRED)
foreach(changelog changelog.Debian CHANGELOG.md)
  if(changelog STREQUAL "CHANGELOG.md")
    set(source ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
    set(target changelog.gz)
  else()
    set(source ${PROJECT_BINARY_DIR}/packaging/${changelog})
    set(target ${changelog}.gz)
  endif()
  execute_process(COMMAND ${AMBREL_GZIP} -9nc ${source}
                  OUTPUT_FILE ${PROJECT_BINARY_DIR}/packaging/${target} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# The emulator's manual page, dated and versioned as the release.
configure_file(${PROJECT_SOURCE_DIR}/tools/ambrel-host/ambrel-host.1.in
               ${PROJECT_BINARY_DIR}/packaging/ambrel-host.1 @ONLY)
execute_process(COMMAND ${AMBREL_GZIP} -9nc ${PROJECT_BINARY_DIR}/packaging/ambrel-host.1
                OUTPUT_FILE ${PROJECT_BINARY_DIR}/packaging/ambrel-host.1.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/ambrel-host.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)

set(AMBREL_PACKAGES module:ambrel dev:ambrel-dev tools:ambrel-tools debug:ambrel-dbgsym)
foreach(entry ${AMBREL_PACKAGES})
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 component)
  list(GET entry 1 package)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright
                ${PROJECT_BINARY_DIR}/packaging/changelog.gz
                ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/lintian/${package})
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian/${package}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT ${component})
  endif()
  string(TOUPPER ${component} COMPONENT)
  set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME ${package})
endforeach()

if(CMAKE_LIBRARY_ARCHITECTURE STREQUAL "i386-linux-gnu")
  set(AMBREL_DEBIAN_ARCH i386)
elseif(CMAKE_LIBRARY_ARCHITECTURE STREQUAL "x86_64-linux-gnu")
  set(AMBREL_DEBIAN_ARCH amd64)
else()
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE AMBREL_DEBIAN_ARCH
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ambrel)
set(CPACK_PACKAGE_VERSION ${AMBREL_VERSION})
set(CPACK_PACKAGE_VENDOR "the Ambrel developers")
set(CPACK_PACKAGE_CONTACT ${AMBREL_MAINTAINER})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_COMPONENTS_ALL module dev tools debug)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${AMBREL_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${AMBREL_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${AMBREL_DEBIAN_ARCH})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${AMBREL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The module and the emulator run on every glibc since the baseline and carry
# their own C++ runtime (cmake/GlibcBaseline.cmake): they ask for that glibc,
# which tests/module/check_glibc.sh holds them to, rather than for what
# dpkg-shlibdeps reads from the versions they happen to use.
if(NOT AMBREL_SANITIZE)
  set(CPACK_DEBIAN_MODULE_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_SHLIBDEPS OFF)
  set(AMBREL_LIBC_DEPENDS "libc6 (>= ${AMBREL_GLIBC_BASELINE})")
  set(CPACK_DEBIAN_MODULE_PACKAGE_DEPENDS "${AMBREL_LIBC_DEPENDS}")
endif()
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

set(CPACK_DEBIAN_MODULE_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_MODULE_DESCRIPTION
  "organisation data module for recording hosts
Ambrel is a plug-in module that a video recording and surveillance host
loads with dlopen. It keeps the host's groups, view trees, layouts and
generic lists as one XML document, mirrored crash-safely in ambrel.xml in
the host's working directory. The module is installed in
/usr/lib/<triplet>/ambrel/, with the host emulator of its architecture,
through which ambrel-host of another architecture checks it.")
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "ambrel (= ${AMBREL_PACKAGE_VERSION})")
set(CPACK_COMPONENT_DEV_DESCRIPTION
  "organisation data module for recording hosts - host interface
The header ambrel/host_abi.h with the request and reply records, host
messages and entry points of the module, ambrel/store_files.h with the
names of the store's files, ambrel/store_schema.h with the names of the
elements and attributes of the store and its deltas, ambrel/version.h,
a pkg-config file and a CMake package configuration giving their include
directory.")
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "ambrel (= ${AMBREL_PACKAGE_VERSION})")
if(AMBREL_LIBC_DEPENDS)
  string(APPEND CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS ", ${AMBREL_LIBC_DEPENDS}")
endif()
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
  "organisation data module for recording hosts - host emulator
ambrel-host loads the module as a recording host does, sends delta
documents to it and prints every message the host receives.")
set(CPACK_DEBIAN_DEBUG_PACKAGE_SECTION debug)
set(CPACK_DEBIAN_DEBUG_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_DEBUG_PACKAGE_DEPENDS "ambrel (= ${AMBREL_PACKAGE_VERSION})")
set(CPACK_COMPONENT_DEBUG_DESCRIPTION
  "debug symbols for ambrel and ambrel-tools
The debug information of the module and of the host emulator, found by gdb
and Valgrind through the stripped binaries' debug links.")
# CPack writes no Multi-Arch field: added afterwards, so that the i386 and amd64
# packages of the module and of its interface install side by side.
set(CPACK_AMBREL_MULTIARCH_SAME ambrel ambrel-dev)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebMultiArch.cmake)
include(CPack)
