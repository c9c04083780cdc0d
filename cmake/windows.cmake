# The Windows build (scripts/build --windows, with cmake/mingw-w64-x86_64.cmake): the program
# faltrix.exe with its data files beside it, and the tests of the Windows platform classes and
# of the modules that handle Windows paths, run under Wine by scripts/test --windows.

add_executable(faltrix ${CMAKE_SOURCE_DIR}/src/driver/faltrix_main.cpp)
target_link_libraries(faltrix PRIVATE korrin_core)
target_compile_options(faltrix PRIVATE ${KORRIN_WARNINGS})

file(GLOB KORRIN_DATA_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/*.ptx ${CMAKE_SOURCE_DIR}/data/*.tsv
     ${CMAKE_SOURCE_DIR}/data/*.mtl)
set(KORRIN_DATA_COPIES)
foreach(f ${KORRIN_DATA_FILES})
  get_filename_component(name ${f} NAME)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${name}
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${CMAKE_BINARY_DIR}/${name}
                     DEPENDS ${f} VERBATIM)
  list(APPEND KORRIN_DATA_COPIES ${CMAKE_BINARY_DIR}/${name})
endforeach()
add_custom_target(korrin_data ALL DEPENDS ${KORRIN_DATA_COPIES})
add_dependencies(faltrix korrin_data)
install(TARGETS faltrix RUNTIME DESTINATION bin)
install(FILES ${KORRIN_DATA_FILES} DESTINATION bin)

include(CTest)
if(BUILD_TESTING)
  add_subdirectory(tests/windows)
endif()
# The reverse converter is not part of the Windows build.
set_target_properties(korrin_reverse PROPERTIES EXCLUDE_FROM_ALL ON)
