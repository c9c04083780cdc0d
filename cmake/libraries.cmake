# The libraries the folders of src/ and reverse/ are built into, and what each may link. Read by
# CMakeLists.txt, which makes one static library korrin_<lib> of each, and by
# cmake/check_includes.cmake, which fails the build when the links form a cycle or a source
# includes a header of a folder its library does not reach.
#
# For each library: KORRIN_LIB_<lib>_FOLDERS, the folders built into it; _LINKS, the libraries
# of ours it links (only ones listed before it: the list goes from the ground up); _DEPS, the
# packages it links; _ROOT, the tree its folders are in when not src/.
set(KORRIN_LIBRARIES runtime forward decode base write convert)

set(KORRIN_LIB_runtime_FOLDERS runtime platform)
set(KORRIN_LIB_runtime_LINKS)
set(KORRIN_LIB_runtime_DEPS ZLIB::ZLIB)

# Session file, project and middle model, tempo, tracks, media (copies decoded with libsndfile
# and converted to the session's rate with libsoxr), clips, mix, routing, MIDI, plug-ins and the
# driver.
set(KORRIN_LIB_forward_FOLDERS session project tempo tracks media clips mix routing midi plugins driver)
set(KORRIN_LIB_forward_LINKS runtime)
set(KORRIN_LIB_forward_DEPS PkgConfig::SNDFILE PkgConfig::SOXR)

# The reverse converter morvent, from the ground up: the session decoders (decode/); what every
# layer above them uses (base/): the options record, the console, the counters and notes of a
# conversion, the clip and track records, the text helpers and the build settings; the REAPER
# project writer and plug-in mapping (write/); the entry, driver and report (convert/). They
# link what they share with faltrix: the session tree, the project readers and the middle model.
set(KORRIN_LIB_decode_ROOT reverse)
set(KORRIN_LIB_decode_FOLDERS decode)
set(KORRIN_LIB_decode_LINKS forward)

set(KORRIN_LIB_base_ROOT reverse)
set(KORRIN_LIB_base_FOLDERS base)
set(KORRIN_LIB_base_LINKS decode)

set(KORRIN_LIB_write_ROOT reverse)
set(KORRIN_LIB_write_FOLDERS write)
set(KORRIN_LIB_write_LINKS base)

set(KORRIN_LIB_convert_ROOT reverse)
set(KORRIN_LIB_convert_FOLDERS convert)
set(KORRIN_LIB_convert_LINKS write)

# The top library of each converter, which its programs link (as korrin_core and
# korrin_reverse), and the libraries of morvent.
set(KORRIN_FALTRIX_TOP forward)
set(KORRIN_MORVENT_TOP convert)
set(KORRIN_MORVENT_LIBRARIES decode base write convert)

# The planners: pure functions of the model text. Whatever library they are in, they never
# include the session tree or its readers; the elements that call them do the editing.
set(KORRIN_PLANNERS mmclips mmwide mmvideo mmvideo_plan mmenv mmauto mmsends mmfader mmmix mmtempo mmmarkers mmmarkers_notes mm2ptx_trackplans mmmidi mmsends_aux mmsends_scan mmsends_plugout mmsends_keys mmmidi_item mmmidi_track mmmidi_plan mmmidi_memo)
set(KORRIN_PLANNERS_NEVER "session/ptx_(ptxtree|sessionid|sessread|sessionview|tracklist|setstrip)")
