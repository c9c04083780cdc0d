// Module revconv: the records the driver's stages hand forward: one audio clip (RevClip) with the
// session fades bound to its edges, one output track (RevTrack) with the alternate playlists
// folded into it as lanes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "decode/ptx_ptxread_clipgain.h"

namespace korrin {

// A session fade record as bound to one clip edge.
struct RevFadeRecord {
  int32_t record = -1;  // index of the fade record; -1: the edge has none
  int32_t kind = 0;
  int32_t slope = 0;
  int32_t type = 0;
  int32_t value = 0;
  uint8_t has_type = 0;
  double pre_samples = 0;
  double total_samples = 0;
  int64_t anchor = 0;       // the fade placement's stored position
  int32_t anchor_kind = 0;  // 1 samples, 2 ticks, 3 group samples, 0 none
  int32_t type2 = 0;
  int32_t value2 = 0;
  uint8_t has_type2 = 0;
};

using ClipEffectParam = ptxread::ClipEffectParam;
using ClipGainPoint = ptxread::GainPoint;

// One audio clip: its place on the timeline, its source, and what the clips stage found for it.
struct RevClip {
  uint32_t source_index = 0;   // the clip's region in the session's region list
  int64_t placement_pos = 0;   // the stored position (samples, or ticks + 10^12); -1 group piece
  uint32_t source_offset_samples = 0;
  int64_t ordinal = 0;
  double position = 0;  // seconds (the stored position until the clips stage converts it)
  double length = 0;    // seconds
  double source_offset = 0;
  std::string name;
  // The name the item and its take are written under when it is not `name`, which the lookups by
  // clip name keep using: a joined stereo clip's name as Pro Tools shows it ("Ambient" for the
  // channel clips "Ambient.L" and "Ambient.R"). Empty: `name`.
  std::string take_name;
  std::string file_name;
  std::string file_key;
  std::string group_name;
  uint8_t muted = 0;
  double playrate = 1.0;
  double fade_in_length = 0, fade_out_length = 0;
  double fade_in_shape = 0, fade_out_shape = 0;
  double fade_in_curve = 0, fade_out_curve = 0;
  uint8_t fade_in_envelope = 0, fade_out_envelope = 0;
  int32_t fade_in_params[3] = {0, 0, 0};   // slope, type, value
  int32_t fade_out_params[3] = {0, 0, 0};
  double fade_in_envelope_length = 0, fade_out_envelope_length = 0;
  RevFadeRecord fade_in_record, fade_out_record;
  uint8_t crossfaded = 0;
  uint8_t stretched = 0;
  int32_t row_entry = -1;
  int32_t row_marker = -1;
  uint8_t tail_kept = 0;
  double warped_length = 0;
  uint8_t marker1_placement = 0, marker2_placement = 0;
  double gain_db = 0;
  double pitch = 0;
  std::vector<std::pair<double, double>> stretch_markers;  // (time in item, time in source)
  uint8_t has_gain = 0;
  std::vector<ClipGainPoint> gain_line;
  std::vector<ClipEffectParam> effects;
  int32_t group_clip = -1;
  int32_t group_instance = -1;
  int32_t group_ticks = -1;
  int64_t group_position = 0;
  uint8_t group_muted = 0;
  int32_t tick_based = -1;  // 1 tick-based track, 0 sample-based, -1 not decided
  int32_t loop_pass = 0;
  int32_t gain_entry = -1;
  std::vector<ClipGainPoint> gain_points;
  double side = 0;  // -1 left leg, +1 right leg of a merged stereo pair
  // A clip of a multichannel track whose legs play files of their own: those files' paths, in
  // the track's channel order, and the interleaved copy of them that the item plays once it is
  // written (empty until then).
  std::vector<std::string> leg_files;
  std::string interleaved;
  int32_t color_index = -2;
  uint8_t has_color = 0;
  double sync_offset = 0;
  uint8_t locked = 0;
  uint8_t polarity = 0;
  std::vector<ClipEffectParam> active_effects;
  int32_t ara_record = -1;
  double row_source_offset = 0;
  double row_length = -1.0;
};

// One folded alternate playlist.
struct RevLane {
  std::string name;
  std::vector<RevClip> clips;
};

// One MIDI event of a clip, in REAPER's ticks (960 a quarter note) from the clip's source start.
struct RevMidiEvent {
  uint64_t position = 0;
  int32_t status = 0;  // 0x90 note on, 0x80 note off, 0xB0 controller, 0xD0 pressure, 0xE0 pitch
                       // bend, 0xF0 SysEx
  int32_t data1 = 0;
  int32_t data2 = 0;
  int32_t order = 1;  // at one tick: 0 note off, 1 controllers, pressure, bends and SysEx, 2 note on
  uint8_t muted = 0;  // outside the clip's window in Pro Tools, or muted there
  std::string bytes;  // a SysEx event's message
};

// A MIDI clip of an output track with its events.
struct RevMidiClip {
  double position = 0;  // seconds
  double length = 0;    // seconds, the clip's own length (notes may run past it)
  double start_offset = 0;             // seconds of the source skipped at the start
  double start_offset_at_tempo = -1;   // the start offset at the clip's own tempo; -1 none
  std::string name;
  uint8_t muted = 0;
  std::vector<RevMidiEvent> events;  // by position, then order
  int32_t color = -2;                // Pro Tools clip colour, -2 none
  uint8_t has_color = 0;
  uint8_t locked = 0;
  double length_before = -1;         // the clip's length as placed; -1 not set
  int64_t placement_position = 0;    // as the track's placement stores it
  int64_t placement_length = 0;
  int64_t placement_offset = 0;
  int32_t placement_unit = -1;       // -1 not found, 0 samples, 1 ticks
};

// Where the clips stage took a track's timebase from: the playlist matched to it, the session's
// timebase records that all say the same, or the size of its clips' stored positions (tick
// positions carry an offset of 10^12).
enum class TimebaseFrom : uint8_t { Playlist, EveryRecord, PositionSize };

// One output track.
struct RevTrack {
  std::string name;      // the REAPER name, with the suffixes the tracks stage adds
  std::string pt_name;   // the Pro Tools name the per-track tables are looked up by
  std::string parent;    // an alternate playlist's parent track
  std::string playlist_name;
  std::vector<RevLane> lanes;
  double side = 0;
  uint8_t is_midi = 0;
  std::vector<RevClip> clips;
  std::vector<RevMidiClip> midi_clips;
  uint8_t freeze_renders = 0;
  std::string frozen_track;
  uint8_t inactive = 0;
  uint8_t voice_off = 0;
};

}  // namespace korrin
