# Where `cmake --install` puts things, relative to the prefix: Debian's
# multiarch library directory whatever the prefix (GNUInstallDirs gives it
# only for /usr), the module in a private directory below it
# (AMBREL_MODULE_DIR), the example deltas and the store they leave in the
# data directory (AMBREL_EXAMPLES_DIR), and the paths from the directory of
# the installed emulator to the installed module and examples
# (AMBREL_MODULE_FROM_BINDIR, AMBREL_EXAMPLES_FROM_BINDIR).
include(GNUInstallDirs)
if(CMAKE_LIBRARY_ARCHITECTURE AND CMAKE_INSTALL_LIBDIR STREQUAL "lib")
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
  set(CMAKE_INSTALL_FULL_LIBDIR ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
endif()
set(AMBREL_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/ambrel)
set(AMBREL_EXAMPLES_DIR ${CMAKE_INSTALL_DATADIR}/ambrel/examples)
file(RELATIVE_PATH AMBREL_MODULE_FROM_BINDIR /prefix/${CMAKE_INSTALL_BINDIR}
     /prefix/${AMBREL_MODULE_DIR}/libambrel.so)
file(RELATIVE_PATH AMBREL_EXAMPLES_FROM_BINDIR /prefix/${CMAKE_INSTALL_BINDIR}
     /prefix/${AMBREL_EXAMPLES_DIR})
