# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the POSIX-threads flavour of the
# compiler, whose C++ library has std::thread and std::mutex). scripts/build --windows uses it.
# The libraries built for Windows (zlib from Debian's package, libsndfile, libsoxr and their
# codecs from scripts/windows-deps) are searched in KORRIN_WIN_PREFIX and the mingw root only.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KORRIN_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KORRIN_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORRIN_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KORRIN_MINGW}-windres)
set(CMAKE_AR ${KORRIN_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${KORRIN_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT KORRIN_WIN_PREFIX AND DEFINED ENV{KORRIN_WIN_PREFIX})
  set(KORRIN_WIN_PREFIX $ENV{KORRIN_WIN_PREFIX})
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KORRIN_WIN_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${KORRIN_MINGW} ${KORRIN_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs carry their C and C++ runtimes (and the threads library) inside, so that
# faltrix.exe runs from its folder with nothing else installed.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
