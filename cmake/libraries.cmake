# The libraries the folders of src/ and reverse/ are built into, and what each may link. Read by
# CMakeLists.txt, which makes one static library korrin_<lib> of each, and by
# cmake/check_includes.cmake, which fails the build when the links form a cycle or a source
# includes a header of a folder its library does not reach.
#
# For each library: KORRIN_LIB_<lib>_FOLDERS, the folders built into it; _LINKS, the libraries
# of ours it links (only ones listed before it: the list goes from the ground up); _DEPS, the
# packages it links; _ROOT, the tree its folders are in when not src/.
set(KORRIN_LIBRARIES runtime platform record session project tracks mix tempo media clips midi routing
                     automation plugins driver decode base write convert)

# The runtime: exact integers, number texts, packing, codecs, UTF-16 texts, environment
# switches, console, progress and timing lines, path texts.
set(KORRIN_LIB_runtime_FOLDERS runtime)
set(KORRIN_LIB_runtime_LINKS)
set(KORRIN_LIB_runtime_DEPS ZLIB::ZLIB)

# The platform: the file calls, the file-system, media-host and byte-source interfaces and
# their POSIX and Windows classes, the process services.
set(KORRIN_LIB_platform_FOLDERS platform)
set(KORRIN_LIB_platform_LINKS runtime)

# The conversion record: the run record, the pass record, the notes, the step list with its
# request texts, and the records every layer fills (a planned insert's dictionary, a video's
# measured facts, the MIDI routes).
set(KORRIN_LIB_record_FOLDERS record)
set(KORRIN_LIB_record_LINKS runtime)

# The session file: its block tree, the block forms, the stored templates and the readers of
# those forms, the track forms and the clip side they read.
set(KORRIN_LIB_session_FOLDERS session)
set(KORRIN_LIB_session_LINKS runtime)

# The REAPER readers and the middle model, with the timecode rates its flavor reader names.
set(KORRIN_LIB_project_FOLDERS project)
set(KORRIN_LIB_project_LINKS record)

# The planners (pure functions of the model), editing steps and elements of each subsystem,
# each folder above the folders it uses.
# Tracks: the new-track frame and the track steps, the track and strip block forms and
# builders, the strip panner, track names, layer and FX-track plans, Pro Tools' palette.
set(KORRIN_LIB_tracks_FOLDERS tracks)
set(KORRIN_LIB_tracks_LINKS session project)

# Mix: mutes, faders, pans, pan laws, envelopes and one track's automation lanes, groups.
set(KORRIN_LIB_mix_FOLDERS mix)
set(KORRIN_LIB_mix_LINKS tracks)

# Tempo: the tempo plan and blocks, ticks, timecode writes, markers and project notes.
set(KORRIN_LIB_tempo_FOLDERS tempo)
set(KORRIN_LIB_tempo_LINKS mix)

# Media: audio probing, files, identities, decoded and resampled copies (libsndfile, libsoxr),
# movies and the video track, Melodyne and SpectraLayers data.
set(KORRIN_LIB_media_FOLDERS media)
set(KORRIN_LIB_media_LINKS tracks platform)
set(KORRIN_LIB_media_DEPS PkgConfig::SNDFILE PkgConfig::SOXR)

# Clips: the clip steps, the clips element with its item and track planning, fades, clip gain
# lines, wide tracks.
set(KORRIN_LIB_clips_FOLDERS clips)
set(KORRIN_LIB_clips_LINKS media tempo)

# MIDI: the session's MIDI chunks, clips and playlists, the MIDI planner and element, MIDI
# outputs.
set(KORRIN_LIB_midi_FOLDERS midi)
set(KORRIN_LIB_midi_LINKS clips)

# Routing: the I/O setup, buses, sends and their plan, routing folders, plug-in outputs.
set(KORRIN_LIB_routing_FOLDERS routing)
set(KORRIN_LIB_routing_LINKS midi)

# Automation: the automation plan of every written track, which takes the sends plan's knob
# lanes, and the automation element.
set(KORRIN_LIB_automation_FOLDERS automation)
set(KORRIN_LIB_automation_LINKS routing)

# Plug-ins: identification, states, the chain planner, the insert step and the plug-ins
# element.
set(KORRIN_LIB_plugins_FOLDERS plugins)
set(KORRIN_LIB_plugins_LINKS automation)

# faltrix's driver: the command line, reading the project, one conversion per rate, the
# elements' order, reruns, the tail steps and the report.
set(KORRIN_LIB_driver_FOLDERS driver)
set(KORRIN_LIB_driver_LINKS plugins)

# The reverse converter morvent, from the ground up: the session decoders (decode/); what every
# layer above them uses (base/): the options record, the console, the counters and notes of a
# conversion, the clip and track records, the text helpers and the build settings; the REAPER
# project writer and plug-in mapping (write/); the entry, driver and report (convert/). They
# link what they share with faltrix: the session tree and the clip side of a session, the media
# readers, the project readers and the middle model, and the stock plug-ins' layouts.
set(KORRIN_LIB_decode_ROOT reverse)
set(KORRIN_LIB_decode_FOLDERS decode)
set(KORRIN_LIB_decode_LINKS media)

set(KORRIN_LIB_base_ROOT reverse)
set(KORRIN_LIB_base_FOLDERS base)
set(KORRIN_LIB_base_LINKS decode)

set(KORRIN_LIB_write_ROOT reverse)
set(KORRIN_LIB_write_FOLDERS write)
set(KORRIN_LIB_write_LINKS base plugins)

set(KORRIN_LIB_convert_ROOT reverse)
set(KORRIN_LIB_convert_FOLDERS convert)
set(KORRIN_LIB_convert_LINKS write)

# The top library of each converter, which its programs link (as korrin_core and
# korrin_reverse), and the libraries of morvent.
set(KORRIN_FALTRIX_TOP driver)
set(KORRIN_MORVENT_TOP convert)
set(KORRIN_MORVENT_LIBRARIES decode base write convert)

# The planners: pure functions of the model text. Whatever library they are in, they never
# include the session tree or its readers; the elements that call them do the editing.
set(KORRIN_PLANNERS mmclips mmwide mmvideo mmvideo_plan mmenv mmauto mmsends mmfader mmmix mmtempo mmmarkers mmmarkers_notes mm2ptx_trackplans mmmidi mmsends_aux mmsends_scan mmsends_plugout mmsends_keys mmmidi_item mmmidi_track mmmidi_plan mmmidi_memo)
set(KORRIN_PLANNERS_NEVER "session/ptx_(ptxtree|sessionid|sessread|sessionview|tracklist|setstrip)")
