# morvent, the reverse converter, and zelbrin, the stand-in ARA helper program morvent starts
# from its own folder: built beside it (under the helper name the build gives) with its empty
# plug-in table from data/. Included by CMakeLists.txt and by the Windows build
# (cmake/windows.cmake).
korrin_program(morvent reverse/convert/morvent_main.cpp korrin_reverse)

korrin_tool_library(zelbrin_job tools/zelbrin/zelbrin_job.cpp korrin_platform)
korrin_program(zelbrin tools/zelbrin/zelbrin_main.cpp zelbrin_job korrin_platform)
set_target_properties(zelbrin PROPERTIES OUTPUT_NAME ${KORRIN_HELPER_NAME})
add_dependencies(morvent zelbrin)
