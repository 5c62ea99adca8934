# Hardening by default, as Debian's dpkg-buildflags builds with hardening=+all:
# stack protector, source fortification (needs optimisation, so only for the
# optimised build types), control-flow protection where the compiler has it,
# format checks, full RELRO with immediate binding, a non-executable stack,
# and position-independent executables. AMBREL_HARDEN=OFF builds without.
#
# ambrel_split_debug(target) strips a shipped binary after linking and keeps
# its debug information in <file>.debug beside it, found through the binary's
# .gnu_debuglink by gdb and Valgrind.

option(AMBREL_HARDEN "Build with the hardening flags of dpkg-buildflags hardening=+all" ON)

if(AMBREL_HARDEN)
  include(CheckCXXCompilerFlag)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)

  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  check_cxx_compiler_flag(-fcf-protection AMBREL_HAVE_CF_PROTECTION)
  if(AMBREL_HAVE_CF_PROTECTION)
    add_compile_options(-fcf-protection)
  endif()
  # AddressSanitizer replaces the checked string functions that fortification
  # calls; the sanitizer builds go without it.
  if(NOT AMBREL_SANITIZE)
    add_compile_options(
      "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endif()
  add_link_options(-Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
endif()

find_program(AMBREL_OBJCOPY NAMES objcopy REQUIRED)
function(ambrel_split_debug target)
  if(AMBREL_SANITIZE)
    return()  # the sanitizers' reports read the symbols of the binary itself
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${AMBREL_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}>
            $<TARGET_FILE:${target}>.debug
    COMMAND ${AMBREL_OBJCOPY} --strip-unneeded --remove-section=.comment
            --remove-section=.gnu_debuglink
            --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
