# Sources of each layer: one korrin_source(<layer> <path>) a line, each line standing alone,
# so that the file merges by union (see .gitattributes) whatever the order. Layers: runtime,
# model, driver (see CMakeLists.txt).

korrin_source(runtime src/platform/machine.cpp)
korrin_source(runtime src/platform/native_path.cpp)
korrin_source(runtime src/platform/posix_clock.cpp)
korrin_source(runtime src/platform/posix_files.cpp)
korrin_source(runtime src/platform/posix_machine.cpp)
korrin_source(runtime src/platform/posix_process.cpp)
korrin_source(runtime src/platform/utf16.cpp)
korrin_source(runtime src/ptx_compat.cpp)
korrin_source(runtime src/ptx_compat_bigint.cpp)
korrin_source(runtime src/ptx_compat_codec.cpp)
korrin_source(runtime src/ptx_compat_float.cpp)
korrin_source(runtime src/ptx_compat_format.cpp)
korrin_source(runtime src/ptx_compat_parse.cpp)
korrin_source(runtime src/ptx_compat_repr.cpp)
korrin_source(runtime src/ptx_compat_text.cpp)
korrin_source(runtime src/ptx_sysutil.cpp)
korrin_source(runtime src/ptx_sysutil_path.cpp)
korrin_source(model src/ptx_colorscheme.cpp)
korrin_source(model src/ptx_hidden.cpp)
korrin_source(model src/ptx_mmtext.cpp)
korrin_source(model src/ptx_mmtext_folders.cpp)
korrin_source(model src/ptx_mmtext_gain.cpp)
korrin_source(model src/ptx_mmtext_lanes.cpp)
korrin_source(model src/ptx_mmtext_named.cpp)
korrin_source(model src/ptx_mmtext_regions.cpp)
korrin_source(model src/ptx_mmtext_states.cpp)
korrin_source(model src/ptx_mmtext_values.cpp)
korrin_source(model src/ptx_mmtext_words.cpp)
korrin_source(model src/ptx_notes.cpp)
korrin_source(model src/ptx_ptxtree.cpp)
korrin_source(model src/ptx_ptxtree_frame.cpp)
korrin_source(model src/ptx_ptxtree_index.cpp)
korrin_source(model src/ptx_ptxtree_nodes.cpp)
korrin_source(model src/ptx_ptxtree_write.cpp)
korrin_source(model src/ptx_ptxtree_xor.cpp)
korrin_source(model src/ptx_rpp.cpp)
korrin_source(model src/ptx_rpp_sources.cpp)
korrin_source(model src/ptx_rppflat.cpp)
korrin_source(model src/ptx_rpptracks.cpp)
korrin_source(model src/ptx_sessionview.cpp)
korrin_source(model src/ptx_sessread.cpp)
korrin_source(model src/ptx_sessread_lists.cpp)
korrin_source(model src/ptx_trackforms.cpp)
korrin_source(driver src/ptx_cli.cpp)
korrin_source(driver src/ptx_readproject.cpp)
korrin_source(driver src/ptx_report.cpp)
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
