# The Windows build (scripts/build --windows, with cmake/mingw-w64-x86_64.cmake): the programs
# faltrix.exe and morvent.exe with their data files beside them, and the tests of the Windows
# platform classes and of the modules that handle Windows paths, run under Wine by
# scripts/test --windows.

korrin_program(faltrix src/driver/faltrix_main.cpp korrin_core)

# morvent.exe, the reverse converter, with zelbrin.exe, the ARA helper program it starts from
# its own folder, beside it.
include(cmake/morvent.cmake)

include(cmake/data_files.cmake)

include(CTest)
if(BUILD_TESTING)
  add_subdirectory(tests/windows)
endif()

# morvent's console and listing texts are printf-formatted with the C99 conversions (%zu, %lld):
# mingw-w64's own printf implements them on every Windows version (the system's msvcrt.dll
# does not). Its compiler checks formats against msvcrt's conversions, which would refuse
# them; the same formats are checked by the Linux build.
foreach(lib ${KORRIN_MORVENT_LIBRARIES})
  target_compile_definitions(korrin_${lib} PUBLIC __USE_MINGW_ANSI_STDIO=1)
  target_compile_options(korrin_${lib} PUBLIC -Wno-format)
endforeach()
