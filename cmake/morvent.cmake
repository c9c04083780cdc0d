# morvent, the reverse converter, and zelbrin, the stand-in ARA helper program morvent starts
# from its own folder: built beside it (under the helper name the build gives) with its empty
# plug-in table from data/. Included by CMakeLists.txt and by the Windows build
# (cmake/windows.cmake).
add_executable(morvent ${CMAKE_SOURCE_DIR}/reverse/convert/morvent_main.cpp)
target_link_libraries(morvent PRIVATE korrin_reverse)
target_compile_options(morvent PRIVATE ${KORRIN_WARNINGS})

add_library(zelbrin_job STATIC ${CMAKE_SOURCE_DIR}/tools/zelbrin/zelbrin_job.cpp)
target_include_directories(zelbrin_job PUBLIC ${CMAKE_SOURCE_DIR}/tools)
target_link_libraries(zelbrin_job PUBLIC korrin_runtime)
target_compile_options(zelbrin_job PRIVATE ${KORRIN_WARNINGS})
add_executable(zelbrin ${CMAKE_SOURCE_DIR}/tools/zelbrin/zelbrin_main.cpp)
target_link_libraries(zelbrin PRIVATE zelbrin_job korrin_runtime)
target_compile_options(zelbrin PRIVATE ${KORRIN_WARNINGS})
set_target_properties(zelbrin PROPERTIES OUTPUT_NAME ${KORRIN_HELPER_NAME})
add_dependencies(morvent zelbrin)
