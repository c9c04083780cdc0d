# Sources of each layer, one a line. This file merges by union (see .gitattributes),
# so keep one path a line and nothing else on it.
set(KORRIN_RUNTIME_SOURCES
  src/ptx_compat.cpp
  src/ptx_compat_bigint.cpp
  src/ptx_compat_format.cpp
  src/ptx_compat_codec.cpp
  src/ptx_compat_float.cpp
  src/ptx_sysutil.cpp
  src/ptx_sysutil_path.cpp
  src/platform/machine.cpp
  src/platform/native_path.cpp
  src/platform/posix_clock.cpp
  src/platform/posix_files.cpp
  src/platform/posix_machine.cpp
  src/platform/utf16.cpp
)
set(KORRIN_MODEL_SOURCES
  src/ptx_ptxtree.cpp
)
