# The libraries the folders of src/ are built into, and what each library may link. Read by
# CMakeLists.txt, which makes one static library of each, and by cmake/check_includes.cmake,
# which fails the build when a source includes a header of a folder its library does not link.
#
# A folder is its own library where the folders' dependencies allow it without a cycle. The
# folders of korrin_core call each other (src/README.md says where), so they are one library.
set(KORRIN_LIBRARIES runtime core reverse)

set(KORRIN_LIB_runtime_FOLDERS runtime platform)
set(KORRIN_LIB_runtime_LINKS)

set(KORRIN_LIB_core_FOLDERS session project tempo tracks media clips mix routing midi plugins driver)
set(KORRIN_LIB_core_LINKS runtime)

# The reverse converter morvent: its folders live under reverse/ (KORRIN_LIB_<lib>_ROOT; the
# others under src/). It links what it shares with faltrix: the session tree, the project
# readers and the middle model.
set(KORRIN_LIB_reverse_ROOT reverse)
set(KORRIN_LIB_reverse_FOLDERS convert decode write)
set(KORRIN_LIB_reverse_LINKS core)

# The planners: pure functions of the model text. Whatever library they are in, they never
# include the session tree or its readers; the elements that call them do the editing.
set(KORRIN_PLANNERS mmclips mmwide mmvideo mmvideo_plan mmenv mmauto mmsends mmfader mmmix mmtempo mmmarkers mmmarkers_notes mm2ptx_trackplans mmmidi mmsends_aux mmsends_scan mmsends_plugout mmsends_keys mmmidi_item mmmidi_track mmmidi_plan mmmidi_memo)
set(KORRIN_PLANNERS_NEVER "session/ptx_(ptxtree|sessionid|sessread|sessionview|tracklist|setstrip)")
