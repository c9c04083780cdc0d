# The Windows build (scripts/build --windows, with cmake/mingw-w64-x86_64.cmake): the program
# faltrix.exe with its data files beside it, and the tests of the Windows platform classes and
# of the modules that handle Windows paths, run under Wine by scripts/test --windows.

add_executable(faltrix ${CMAKE_SOURCE_DIR}/src/driver/faltrix_main.cpp)
target_link_libraries(faltrix PRIVATE korrin_core)
target_compile_options(faltrix PRIVATE ${KORRIN_WARNINGS})

include(cmake/data_files.cmake)
add_dependencies(faltrix korrin_data)
install(TARGETS faltrix RUNTIME DESTINATION bin)
install(FILES ${KORRIN_DATA_FILES} DESTINATION bin)

include(CTest)
if(BUILD_TESTING)
  add_subdirectory(tests/windows)
endif()
# The reverse converter is not part of the Windows build.
set_target_properties(korrin_reverse PROPERTIES EXCLUDE_FROM_ALL ON)
