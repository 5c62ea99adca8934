# The example deltas and the store they leave (examples/, examples/expected/)
# go with the emulator, whose check command sends them: copied beside it in
# the build tree as examples/, installed with it (package ambrel-tools) in
# AMBREL_EXAMPLES_DIR. The emulator finds them from its own directory, so no
# path of the source tree is compiled in.
file(GLOB_RECURSE AMBREL_EXAMPLE_FILES CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/examples
     ${PROJECT_SOURCE_DIR}/examples/*.xml)
set(staged "")
foreach(file ${AMBREL_EXAMPLE_FILES})
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/examples/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/examples/${file}
            ${PROJECT_BINARY_DIR}/examples/${file}
    DEPENDS ${PROJECT_SOURCE_DIR}/examples/${file} VERBATIM)
  list(APPEND staged ${PROJECT_BINARY_DIR}/examples/${file})
endforeach()
# A file removed from examples/ leaves the build tree's copy too.
file(GLOB_RECURSE stale RELATIVE ${PROJECT_BINARY_DIR}/examples ${PROJECT_BINARY_DIR}/examples/*.xml)
list(REMOVE_ITEM stale ${AMBREL_EXAMPLE_FILES})
foreach(file ${stale})
  file(REMOVE ${PROJECT_BINARY_DIR}/examples/${file})
endforeach()
add_custom_target(ambrel_examples DEPENDS ${staged})
add_dependencies(ambrel-host ambrel_examples)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${AMBREL_EXAMPLES_DIR}
        COMPONENT tools FILES_MATCHING PATTERN "*.xml")
