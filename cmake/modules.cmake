# Sources of each layer, one a line. This file merges by union (see .gitattributes),
# so keep one path a line and nothing else on it.
set(KORRIN_RUNTIME_SOURCES
  src/ptx_compat.cpp
  src/ptx_compat_bigint.cpp
  src/ptx_compat_format.cpp
  src/ptx_sysutil.cpp
  src/platform/posix_clock.cpp
  src/platform/posix_process.cpp
)
set(KORRIN_MODEL_SOURCES
  src/ptx_ptxtree.cpp
  src/ptx_notes.cpp
  src/ptx_colorscheme.cpp
)
set(KORRIN_DRIVER_SOURCES
  src/ptx_cli.cpp
  src/ptx_readproject.cpp
  src/ptx_report.cpp
)
