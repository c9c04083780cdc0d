# How the programs and tool libraries of the build are made. Included by CMakeLists.txt before
# the programs (the Linux ones and cmake/windows.cmake's).

# A program built from one source (a path below the source folder), linked with the libraries
# given, with the build's warnings.
function(korrin_program name source)
  add_executable(${name} ${CMAKE_SOURCE_DIR}/${source})
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_compile_options(${name} PRIVATE ${KORRIN_WARNINGS})
endfunction()

# The library of a tool's work (one source; its headers found from tools/), linked with the
# libraries given: the tool's program links it, and so do the tests that run the same work
# (a generator's test regenerates its output and compares).
function(korrin_tool_library name source)
  add_library(${name} STATIC ${CMAKE_SOURCE_DIR}/${source})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/tools)
  target_link_libraries(${name} PUBLIC ${ARGN})
  target_compile_options(${name} PRIVATE ${KORRIN_WARNINGS})
endfunction()
