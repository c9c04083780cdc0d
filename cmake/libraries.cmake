# The libraries the folders of src/ and reverse/ are built into, and what each may link. Read by
# CMakeLists.txt, which makes one static library korrin_<lib> of each, and by
# cmake/check_includes.cmake, which fails the build when the links form a cycle or a source
# includes a header of a folder its library does not reach.
#
# For each library: KORRIN_LIB_<lib>_FOLDERS, the folders built into it; _LINKS, the libraries
# of ours it links (only ones listed before it: the list goes from the ground up); _DEPS, the
# packages it links; _ROOT, the tree its folders are in when not src/.
set(KORRIN_LIBRARIES runtime record session project forward driver convert)

set(KORRIN_LIB_runtime_FOLDERS runtime platform)
set(KORRIN_LIB_runtime_LINKS)
set(KORRIN_LIB_runtime_DEPS ZLIB::ZLIB)

# The conversion record: the run record, the pass record, the notes, the step list with its
# request texts, and the records every layer fills (a planned insert's dictionary, a video's
# measured facts, the MIDI routes).
set(KORRIN_LIB_record_FOLDERS record)
set(KORRIN_LIB_record_LINKS runtime)

# The session file: its block tree, the block forms, the stored templates and the readers of
# those forms, the track forms and the clip side they read.
set(KORRIN_LIB_session_FOLDERS session)
set(KORRIN_LIB_session_LINKS record)

# The REAPER readers and the middle model, with the timecode rates its flavor reader names.
set(KORRIN_LIB_project_FOLDERS project)
set(KORRIN_LIB_project_LINKS record)

# The planners, editing steps and elements of tempo, tracks, media (copies decoded with
# libsndfile and converted to the session's rate with libsoxr), clips, mix, routing, MIDI and
# plug-ins. These folders still call each other, so they are one library until the records and
# helpers behind those calls move down (src/README.md lists the calls).
set(KORRIN_LIB_forward_FOLDERS tempo tracks media clips mix routing midi plugins)
set(KORRIN_LIB_forward_LINKS session project)
set(KORRIN_LIB_forward_DEPS PkgConfig::SNDFILE PkgConfig::SOXR)

# faltrix's driver: the command line, reading the project, one conversion per rate, the
# elements' order, reruns, the tail steps and the report.
set(KORRIN_LIB_driver_FOLDERS driver)
set(KORRIN_LIB_driver_LINKS forward)

# The reverse converter morvent: entry, driver and report (convert/), the session decoders
# (decode/), the REAPER project writer and plug-in mapping (write/). It links what it shares with
# faltrix: the session tree, the project readers and the middle model.
set(KORRIN_LIB_convert_ROOT reverse)
set(KORRIN_LIB_convert_FOLDERS convert decode write)
set(KORRIN_LIB_convert_LINKS forward)

# The top library of each converter, which its programs link (as korrin_core and
# korrin_reverse), and the libraries of morvent.
set(KORRIN_FALTRIX_TOP driver)
set(KORRIN_MORVENT_TOP convert)
set(KORRIN_MORVENT_LIBRARIES convert)

# The planners: pure functions of the model text. Whatever library they are in, they never
# include the session tree or its readers; the elements that call them do the editing.
set(KORRIN_PLANNERS mmclips mmwide mmvideo mmvideo_plan mmenv mmauto mmsends mmfader mmmix mmtempo mmmarkers mmmarkers_notes mm2ptx_trackplans mmmidi mmsends_aux mmsends_scan mmsends_plugout mmsends_keys mmmidi_item mmmidi_track mmmidi_plan mmmidi_memo)
set(KORRIN_PLANNERS_NEVER "session/ptx_(ptxtree|sessionid|sessread|sessionview|tracklist|setstrip)")
