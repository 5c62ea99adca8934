# The shipped binaries, the module and the emulator, run on every glibc since
# AMBREL_GLIBC_BASELINE and carry their own C++ runtime: libstdc++ and libgcc
# linked statically (kept private by the module's version script and
# --exclude-libs). src/baseline/glibc_baseline.h, read first by every object,
# binds the code's references to the versions of that glibc;
# src/baseline/glibc_baseline.c stands in for what the code and the C++
# runtime would otherwise take from a newer one. tests/module/check_glibc.sh
# checks the result. The sanitizer builds, which ship nothing, run on this
# system's glibc and C++ runtime as they are, where the sanitizers' own
# replacements of library functions expect them.
set(AMBREL_GLIBC_BASELINE 2.17)
if(AMBREL_SANITIZE)
  function(ambrel_ship_for_baseline target)
  endfunction()
  return()
endif()
add_compile_options(-include ${PROJECT_SOURCE_DIR}/src/baseline/glibc_baseline.h)
add_library(ambrel_glibc_baseline OBJECT ${PROJECT_SOURCE_DIR}/src/baseline/glibc_baseline.c)

# The old versions of the pthread and dl functions live in libpthread.so.0
# and libdl.so.2 before glibc 2.34 (the later ones are empty and keep the
# names): needed whether or not this glibc's would be.
set(AMBREL_BASELINE_PTHREAD -Wl,--push-state,--no-as-needed -l:libpthread.so.0 -Wl,--pop-state)
set(AMBREL_BASELINE_DL -Wl,--push-state,--no-as-needed -l:libdl.so.2 -Wl,--pop-state)

# A shipped binary: within the baseline, with its own C++ runtime. An
# executable also gets the start of older glibc (src/baseline/program_start.c),
# the module the release of its runtime at unload (src/baseline/module_unload.c).
function(ambrel_ship_for_baseline target)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:ambrel_glibc_baseline>)
  # Without the sections of the runtime that nothing calls: a third of the
  # module's size.
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections)
  target_link_libraries(${target} PRIVATE ${AMBREL_BASELINE_PTHREAD})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "MODULE_LIBRARY")
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/baseline/module_unload.c)
  endif()
  if(type STREQUAL "EXECUTABLE")
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/baseline/program_start.c)
    target_link_libraries(${target} PRIVATE ${AMBREL_BASELINE_DL})
  endif()
endfunction()
