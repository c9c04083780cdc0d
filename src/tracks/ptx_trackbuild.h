// Module trackbuild: the template builders that turn the cloned blocks of a template track into
// a new track.
//
// A new track is never composed field by field: the track-adding step clones the blocks of a
// track that Pro Tools 2026 saved into an empty session (module templates) and hands them here.
// Each builder first proves that every clone is byte for byte the form it was taught, then
// writes the new track's identity (name, ids, numbers, counters, GUIDs, fader, flags) into the
// places where such a track carries them, and finally checks that neither the template's
// track id nor any of its GUIDs is left in the new track. Builders never place blocks: they
// return the new name-list entry (and, for an audio track, the new blocks), edit the nodes in
// place, and the track-adding step links them into the session. Messages begin with the
// context the step makes from "template (", the template's file name and ")"; the leak
// messages carry none. A refusal leaves the clones partly edited and unplaced.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "tracks/ptx_stripforms.h"
#include "session/ptx_trackforms.h"

namespace korrin {

// ---------------------------------------------------------------------------------------------
// Aux, master, VCA and video tracks: one family of builders on five blocks (0x251a, 0x251a,
// 0x210b, the strip, 0x2589) and the template's name-list entry (ptx_trackbuild_family.cpp).

// What the step tells every builder of the family about the new track (each reads its fields).
struct NewTrackFacts {
  Bytes name;                           // UTF-8
  Bytes track_id;                       // 12 bytes
  std::uint32_t shown_number = 0;       // below 256; the entry holds it as one byte
  std::uint32_t number = 0;             // counted from 1
  std::uint32_t position = 0;           // the number of tracks before it
  std::vector<std::uint32_t> counters;  // ten (aux, master)
  std::vector<Bytes> guids;             // ten of 16 bytes (aux, master)
  std::int32_t fader = 0;               // tenths of a dB (master, VCA master)
};

// The parts of a new aux strip that the step goes on to edit (nodes of its tree).
struct AuxStripParts {
  Node* head = nullptr;        // the 0x261b
  Node* name_block = nullptr;  // the 0x2619
  Node* width_run = nullptr;
  Node* counters_run = nullptr;  // counters and GUIDs
  Node* inserts = nullptr;       // the 0x2627
  Node* flag_run = nullptr;      // 62 bytes
  Node* end_flag_run = nullptr;  // 8 bytes, the 0x2015's last part
  Node* number_run = nullptr;
};

// The aux track of 1 or 2 channels: checks the template and writes the facts (name, id, shown
// number, number, position, counters, GUIDs) into the five blocks; answers the new entry and
// fills the strip parts.
Bytes build_aux_track(const Bytes& entry, const std::vector<Node*>& blocks, std::uint32_t channels,
                      const NewTrackFacts& facts, std::string_view context, AuxStripParts& parts);

// The master strip (0x261d) as read_master_strip proves it.
struct MasterStripParts {
  Node* head = nullptr;
  Node* name_block = nullptr;
  Node* width_run = nullptr;
  Node* counters_run = nullptr;  // 279 bytes
  Node* inserts = nullptr;
  Node* flag_run = nullptr;
  Node* end_flag_run = nullptr;
  Node* number_run = nullptr;
  Node* output_run = nullptr;   // the main output's 279-byte 0x1029 run
  Node* volume_lane = nullptr;  // the run of the main output's first 0x260a
};

// Reads any master strip: two parts, one output slot and no send, the 279-byte counters run,
// the flags and number, the main output's level runs. ex::Refuse with the context otherwise;
// the level itself is not looked at.
MasterStripParts read_master_strip(Node& strip, std::string_view context);
// The master fader, its fader level (facts.fader) written into the main output.
Bytes build_master_track(const Bytes& entry, const std::vector<Node*>& blocks,
                         const NewTrackFacts& facts, std::string_view context,
                         MasterStripParts& parts);

// The VCA strip (0x261f) as read_vca_strip proves it.
struct VcaStripParts {
  Node* name_block = nullptr;
  Node* flag_run = nullptr;
  Node* end_flag_run = nullptr;
  Node* number_run = nullptr;
  Node* group_run = nullptr;   // 6 bytes: 01 01 and the group number
  Node* fader_run = nullptr;   // 33 bytes
  Node* first_lane = nullptr;  // the first 0x260a's run
  Node* last_run = nullptr;    // the group's name and a zero byte
};

VcaStripParts read_vca_strip(Node& strip, std::string_view context);
// A VCA master; a fader other than 0 is written into the fader run and the first lane.
Bytes build_vca_track(const Bytes& entry, const std::vector<Node*>& blocks,
                      const NewTrackFacts& facts, std::string_view context);

// The video track: the first five of the blocks (the video file's may follow, not read). It
// writes no shown number and clears the two flags.
Bytes build_video_track(const Bytes& entry, const std::vector<Node*>& blocks,
                        const NewTrackFacts& facts, std::string_view context);

// ---------------------------------------------------------------------------------------------
// Mono and stereo audio tracks (ptx_trackbuild_audio.cpp). The template is what
// check_audio_track_template (module trackforms) answers.

// What the step tells the builder about the new audio track.
struct AudioTrackFacts {
  Bytes name;
  Bytes track_id;                       // 12 bytes
  Bytes channel_entry_id;               // 12 bytes: the 0x1014's own id
  std::uint32_t shown_number = 0;       // at most 255
  std::uint32_t first_channel = 0;      // the 0x1014's channel numbers start here
  std::uint32_t ordinal = 0;            // its place among the 0x1014 entries
  std::uint32_t number = 0;             // the number run after the 0x2434
  std::uint32_t position = 0;           // the 0x2589's position (tracks before it)
  std::vector<std::uint32_t> counters;  // ten
  std::vector<Bytes> guids;             // ten of 16 bytes
  Bytes input_path;
  Bytes input_id;                // 12 bytes
  std::uint32_t input_byte = 0;  // at most 255
  std::vector<Bytes> folder;     // the session folder's path parts
};

// The new track: its name-list entry, its new blocks in template order (nodes of the tree,
// linked nowhere yet) and its strip's parts.
struct AudioTrack {
  Bytes entry;
  std::vector<Node*> blocks;
  AudioStripParts strip;
};

// Copies every template block into the tree, checks each copy against the empty-track form
// and writes the facts into the copies. ex::Refuse with the template's context when a copy is
// not that form; ex::Crash "ValueError: bytes must be in range(0, 256)" for a shown number or
// input byte above 255, and the packing texts for numbers out of range.
AudioTrack build_audio_track(Tree& tree, const AudioTrackTemplate& tmpl,
                             const AudioTrackFacts& facts);

// ---------------------------------------------------------------------------------------------
// Audio tracks of 3 to 8 channels (ptx_trackbuild_wide.cpp), from the template that
// Tree::wide_track_template gives.

// The one output path a new wide track feeds.
struct WideOutput {
  std::uint32_t path_place = 0;  // written as u16
  Bytes path_id;                 // 12 bytes
  Bytes path_name;
  bool has_second_id = false;
  Bytes second_id;  // 12 bytes; written only when has_second_id is set and it is not empty
};

// What the wide-track step tells the builder about the new track.
struct WideTrackFacts {
  Bytes name;
  Bytes track_id;                       // 12 bytes
  Bytes channel_entry_id;               // 12 bytes: the new 0x1014's id
  std::uint32_t serial = 0;             // the shown number, at most 255
  std::uint32_t first_playlist = 0;     // the number of the track's first channel and playlist
  std::uint32_t audio_place = 0;        // its place among the audio tracks (the 0x1014 entries)
  std::uint32_t number = 0;             // n + 1
  std::uint32_t index = 0;              // n
  std::vector<std::uint32_t> counters;  // ten
  std::vector<Bytes> guids;             // ten of 16 bytes
  Bytes folders;                        // the session folder list as written (count and parts)
  std::optional<WideOutput> output;
};

// The new wide track: its name-list entry and the parts of its strip (the template's blocks are
// rewritten in place and become the new track's).
struct WideTrack {
  Bytes entry;
  AudioStripParts strip;
};

// Proves that the template is an audio track of N channels (3 to 8) made by Pro Tools 2026,
// with no input and, with an output asked for, a main output of the form taught, then writes
// the facts into its blocks: one empty playlist per channel, the channel numbers from
// first_playlist, the place, number, index, counters, GUIDs, flags, folder list and output
// place. ex::Refuse with the context for every form not taught; the leak message carries none.
WideTrack build_wide_track(Tree& tree, const TrackTemplate& tmpl, std::uint32_t channels,
                           const WideTrackFacts& facts, std::string_view context);

// The layout name and format code of N channels: LCR 2, Quad 3, 5.0 5, 5.1 6, 7.0 13, 7.1 14
// (ex::Crash "KeyError: " + N otherwise).
std::string wide_layout_name(std::uint32_t channels);
std::uint8_t wide_format_code(std::uint32_t channels);

// ---------------------------------------------------------------------------------------------
// MIDI tracks, and the pieces the instrument-track builder shares (ptx_trackbuild_midi.cpp).

// The mix settings of a new instrument (or MIDI) track, each with the flag that it is given.
struct NewTrackMix {
  bool has_vol = false;
  bool has_pan = false;
  bool has_panl = false;
  bool has_panr = false;
  bool has_mute = false;
  bool has_patch = false;
  std::int32_t vol = 0;   // tenths of a dB
  std::int32_t pan = 0;   // a mono pan, -100 to 100
  std::int32_t panl = 0;  // a stereo track's left knob, -100 to 100
  std::int32_t panr = 0;  // its right knob
  bool mute = false;
  std::int32_t patch = 0;  // a MIDI program
};

// What the MIDI-track step tells the builders about a new MIDI or instrument track.
struct MidiTrackFacts {
  Bytes name;
  Bytes track_id;                  // 12 bytes
  Bytes playlist_id;               // 12 bytes
  std::uint32_t shown_number = 0;  // at most 255
  std::uint32_t number = 0;
  std::uint32_t position = 0;    // in the u16 range
  std::uint32_t midi_place = 0;  // its place among the MIDI and instrument tracks, at most 255
  std::vector<std::uint32_t> counters;  // instrument: the ten new counters
  std::vector<Bytes> guids;             // instrument: ten of 16 bytes
  bool has_mix = false;                 // instrument: the mix is written
  NewTrackMix mix;
};

// The MIDI track from the template's entry and six blocks (0x251a, 0x251a, 0x1057, 0x210b, the
// strip 0x2620, 0x2589), taken by position; the template's strip must stand at the template
// place among the MIDI tracks. Answers the new entry; the blocks are rewritten in place.
Bytes build_midi_track(const Bytes& entry, const std::vector<Node*>& blocks,
                       std::int64_t template_place, const MidiTrackFacts& facts,
                       std::string_view context);

// The instrument track of the width (2) from the template's entry and six blocks (0x251a,
// 0x251a, 0x1057, 0x210b, the strip 0x2621, 0x2589), whose strip must stand at the template
// place among the MIDI and instrument tracks: checks the form taught, then writes the name,
// ids, shown number, number, position, place, counters, GUIDs and flags, and with has_mix the
// fader, the two knobs and the mute (a mono pan is not written; the program is the caller's).
// ex::Refuse with the context for every form not taught, a fader outside -1440 or -1200 to 120
// (": a fader of " + vol + " tenths") and a knob outside -100 to 100 (": a pan of " + value);
// the leak messages carry none. Answers the new entry; the blocks are rewritten in place.
Bytes build_instrument_track(const Bytes& entry, const std::vector<Node*>& blocks,
                             std::uint32_t width, std::int64_t template_place,
                             const MidiTrackFacts& facts, std::string_view context);

// The entry's bytes 0..1, the new name, bytes e..e+5, the new track id, the shown number as one
// byte (ex::Crash "ValueError: bytes must be in range(0, 256)" above 255), bytes e+19 on.
Bytes new_name_list_entry(const Bytes& entry, std::uint64_t e, const MidiTrackFacts& facts);
// Checks that the 0x251a is the template track's of that kind (kind 1 and label "MIDI", kind 7
// and label "instrument") and writes the new name, id (twice) and shown number.
void build_new_251a(Node& block, std::uint32_t kind, std::string_view name,
                    std::string_view track_id, const MidiTrackFacts& facts,
                    std::string_view context, std::string_view label);
// Checks the template's tick-based playlist, whose id follows the track id, and its 0x210b,
// and writes the new name, no clip and the new playlist id, and the new name and track id;
// with the clips check the template playlist must hold no clip. Answers the template's
// playlist id.
Bytes build_tick_playlist(Node& playlist, Node& entry_210b, std::string_view name,
                          std::string_view track_id, const MidiTrackFacts& facts,
                          std::string_view context, bool clips_check);
// Checks that the name block holds the name and the track id three times, and writes the new
// name and track id.
void rename_name_block(Node& block, std::string_view name, std::string_view track_id,
                       const MidiTrackFacts& facts, std::string_view context);
// Checks that the 0x2589 is a shown track's and writes the new position.
void set_shown_position(Node& block, const MidiTrackFacts& facts, std::string_view context);
// Mutes a new MIDI track's strip: its 0x2036 and its mute lane, both unmuted before.
void set_midi_mute(Node& strip, std::string_view context);
// Gives a new MIDI track's strip the program (0 to 127) where it holds no patch.
void set_midi_program(Node& strip, std::int32_t program, std::string_view context);

}  // namespace korrin
