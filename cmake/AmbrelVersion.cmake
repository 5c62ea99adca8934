# The one version: the version of project(ambrel) in the top CMakeLists.txt,
# and the ABI version that include/ambrel/host_abi.h defines. Generates
# <build>/include/ambrel/version.h with both and sets AMBREL_VERSION,
# AMBREL_ABI_VERSION and AMBREL_GENERATED_INCLUDE_DIR. Included by the top
# project and by projects of their own over the same sources (fuzz/).

get_filename_component(AMBREL_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
if(DEFINED ambrel_VERSION)
  set(AMBREL_VERSION ${ambrel_VERSION})
else()
  file(STRINGS ${AMBREL_SOURCE_ROOT}/CMakeLists.txt AMBREL_PROJECT_LINE
       REGEX "^project\\(ambrel VERSION [0-9.]+")
  string(REGEX MATCH "[0-9][0-9.]*" AMBREL_VERSION "${AMBREL_PROJECT_LINE}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${AMBREL_SOURCE_ROOT}/CMakeLists.txt)
endif()
if(NOT AMBREL_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
  message(FATAL_ERROR "the project's version must have four numbers, not '${AMBREL_VERSION}'")
endif()
# The numbers without leading zeros: "06" would read as octal in C.
math(EXPR AMBREL_VERSION_MAJOR "${CMAKE_MATCH_1}")
math(EXPR AMBREL_VERSION_MINOR "${CMAKE_MATCH_2}")
math(EXPR AMBREL_VERSION_PATCH "${CMAKE_MATCH_3}")
math(EXPR AMBREL_VERSION_TWEAK "${CMAKE_MATCH_4}")

file(STRINGS ${AMBREL_SOURCE_ROOT}/include/ambrel/host_abi.h AMBREL_ABI_LINE
     REGEX "^#define AMBREL_ABI_VERSION [0-9]+")
if(NOT AMBREL_ABI_LINE MATCHES "AMBREL_ABI_VERSION ([0-9]+)")
  message(FATAL_ERROR "include/ambrel/host_abi.h defines no AMBREL_ABI_VERSION")
endif()
set(AMBREL_ABI_VERSION ${CMAKE_MATCH_1})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${AMBREL_SOURCE_ROOT}/include/ambrel/host_abi.h)

set(AMBREL_GENERATED_INCLUDE_DIR ${CMAKE_BINARY_DIR}/include)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in
               ${AMBREL_GENERATED_INCLUDE_DIR}/ambrel/version.h @ONLY)
