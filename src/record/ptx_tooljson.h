// Module tooljson: the request texts that editing steps record in the step list as "@hex:"
// arguments, written as compact JSON byte for byte (no blank anywhere, keys quoted, bare commas
// and colons), and the placement list the video element quotes in a note. Nothing reads these
// texts back; their exact form is what the step list records.
//
// Floating values are never JSON numbers: they are the shortest text that reads back to the
// same double, between double quotes. Byte strings are quoted lower-case hex. Texts are quoted
// with escape(), which escapes only the quote, the backslash and control bytes.
//
// The records below carry the fields the writers read, as the planners of the plug-ins, mix,
// MIDI and video subsystems fill them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "record/ptx_plugdict.h"

namespace korrin {

// One automation lane of a track or the master.
struct AutoLane {
  std::int32_t leading = 0;  // a volume lane: the level in tenths of a dB before the first point
  std::vector<std::pair<std::int64_t, std::int64_t>> breakpoints;  // sample position, value
};

// A track's automation plan, as far as its pan is read.
struct AutoTrack {
  bool one_knob = false;
  bool left_lane = false;
  bool right_lane = false;
  AutoLane pan;        // the one-knob lane
  AutoLane left_pan;   // the left knob's lane
  AutoLane right_pan;  // the right knob's lane
};

// One note record of a MIDI clip: start tick, key, length in ticks, velocity, release velocity.
using IntRecord5 = std::array<std::int64_t, 5>;

// One controller stream: kind, number, and (tick, value) events.
struct ControllerStream {
  std::int32_t kind = 0;
  std::int32_t number = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> events;
};

// One system-exclusive event: its tick and message bytes.
struct SysexEvent {
  std::int64_t tick = 0;
  std::string bytes;
};

// One planned MIDI clip.
struct MidiClipPlan {
  std::string clip_name;    // the clip's unique name in the session
  std::int64_t start = 0;   // ticks
  std::int64_t length = 0;  // ticks
  std::int64_t offset = 0;  // ticks into the item's events where the clip's window begins
  std::vector<IntRecord5> notes;
  std::vector<ControllerStream> controllers;
  std::vector<SysexEvent> sysex;
  bool muted = false;
  std::vector<IntRecord5> muted_notes;
  bool has_color = false;
  std::int32_t color_index = -2;  // a Pro Tools clip colour
};

// One planned MIDI or instrument track.
struct MidiTrackPlan {
  std::string name;
  bool instrument = false;  // an instrument track
  std::vector<MidiClipPlan> clips;
  bool midi_muted = false;
  bool instrument_muted = false;
  bool has_patch = false;
  std::int32_t patch = 0;
  bool has_volume = false;
  bool has_pan = false;
  bool has_left_pan = false;
  bool has_right_pan = false;
  std::int32_t volume = 0;  // tenths of a dB
  std::int32_t pan = 0;     // -100 to +100
  std::int32_t left_pan = 0;
  std::int32_t right_pan = 0;
};

// One clip of the video file on a video track, in whole frames of the video's own rate.
struct VideoPlacement {
  std::int64_t position = 0;  // first frame on the timeline
  std::int64_t start = 0;     // first frame of the file
  std::int64_t length = 0;    // frame count
  bool whole = false;         // the clip shows the whole file from its first frame
};

namespace tooljson {

// The text between double quotes: '"' and '\' escaped by a backslash, bytes 0x00 to 0x1f as
// \u00XX, every other byte (0x7f and UTF-8 included) unchanged.
std::string escape(std::string_view text);
// The same operation under the names other callers use.
std::string escape_text(std::string_view text);
std::string escape_unicode(std::string_view text);

// ["none"], ["int",7], ["float","0.25"], ["bytes","01ff"], ["str","..."], ["bool",1] or
// ["lanes",[...]].
std::string typed_value(const PlugValue& value);
// [leading,[[position,value],...]]
std::string lanes(const AutoLane& lane);
// The one-knob lane alone, or {"pan":...,"panr":...} with the lanes that are flagged.
std::string pan_fields(const AutoTrack& track);
// [[a,b,c,d,e],...]
std::string int_lists(const std::vector<IntRecord5>& records);
// The track list of the MIDI element's "tracks" request.
std::string track_list(const std::vector<MidiTrackPlan>& tracks);
// The clip list of the MIDI element's "clips" request: every clip of every track, in order.
std::string midi_clips(const std::vector<MidiTrackPlan>& tracks);
// [(position, start, length), ...] as the video element's note quotes it.
std::string video_items(const std::vector<VideoPlacement>& placements);

}  // namespace tooljson
}  // namespace korrin
