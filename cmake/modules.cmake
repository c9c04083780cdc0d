# Sources of each layer: one korrin_source(<layer> <path>) a line, each line standing alone,
# so that the file merges by union (see .gitattributes) whatever the order. Layers: runtime,
# model, driver (see CMakeLists.txt).

korrin_source(runtime src/ptx_compat.cpp)
korrin_source(runtime src/ptx_compat_bigint.cpp)
korrin_source(runtime src/ptx_compat_format.cpp)
korrin_source(runtime src/ptx_compat_parse.cpp)
korrin_source(runtime src/ptx_compat_repr.cpp)
korrin_source(runtime src/ptx_compat_text.cpp)
korrin_source(runtime src/ptx_compat_codec.cpp)
korrin_source(runtime src/ptx_compat_float.cpp)
korrin_source(runtime src/ptx_sysutil.cpp)
korrin_source(runtime src/platform/posix_clock.cpp)
korrin_source(model src/ptx_mmtext.cpp)
korrin_source(model src/ptx_ptxtree.cpp)
korrin_source(model src/ptx_ptxtree_frame.cpp)
korrin_source(model src/ptx_ptxtree_index.cpp)
korrin_source(model src/ptx_ptxtree_write.cpp)
korrin_source(model src/ptx_ptxtree_xor.cpp)
korrin_source(model src/ptx_rpp.cpp)
korrin_source(model src/ptx_rppflat.cpp)
