# Sources of each layer, one a line. This file merges by union (see .gitattributes),
# so keep one path a line and nothing else on it.
set(KORRIN_RUNTIME_SOURCES
  src/ptx_compat.cpp
  src/ptx_compat_bigint.cpp
  src/ptx_compat_format.cpp
  src/ptx_compat_parse.cpp
  src/ptx_compat_repr.cpp
  src/ptx_compat_text.cpp
  src/ptx_sysutil.cpp
  src/platform/posix_clock.cpp
)
set(KORRIN_MODEL_SOURCES
  src/ptx_mmtext.cpp
  src/ptx_ptxtree.cpp
  src/ptx_ptxtree_frame.cpp
  src/ptx_ptxtree_index.cpp
  src/ptx_ptxtree_nodes.cpp
  src/ptx_ptxtree_write.cpp
  src/ptx_ptxtree_xor.cpp
  src/ptx_rpp.cpp
  src/ptx_rppflat.cpp
  src/ptx_sessread.cpp
  src/ptx_sessread_lists.cpp
  src/ptx_sessionview.cpp
  src/ptx_trackforms.cpp
  src/ptx_tracklist.cpp
)
