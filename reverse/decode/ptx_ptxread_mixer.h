// Module ptxread, mixer records: what the mixer decoders hand each other and the writers. Strip
// rows (one per strip block: audio 0x261B, master fader 0x261D, VCA 0x261F, MIDI 0x2620,
// instrument 0x2621, video 0x2623), each strip's view settings, a track's mix with its
// automation lanes, a strip's routing with its sends, and the decoded I/O paths. The driver owns
// the lists and keeps them for one conversion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korrin::ptxread {

// Strip kinds: the strip block's content id.
constexpr uint32_t kAudioStrip = 0x261B;
constexpr uint32_t kMasterStrip = 0x261D;
constexpr uint32_t kVcaStrip = 0x261F;
constexpr uint32_t kMidiStrip = 0x2620;
constexpr uint32_t kInstrumentStrip = 0x2621;
constexpr uint32_t kVideoStrip = 0x2623;

struct StripRow {
  uint64_t start = 0;  // the strip block's 'Z'
  uint64_t end = 0;    // start + 7 + size
  uint32_t kind = 0;   // a strip kind above
  std::string name;        // the strip's own name; empty when none passes
  std::string track_name;  // the paired track row's name; `name` when unpaired
  uint8_t active = 1;
  // A strip of a damaged mixer whose track the file does not prove (its place among the strips
  // is not known and no name ties it): its names are emptied, so that its settings go to no
  // track, and `own_name` keeps the name it held for the console.
  uint8_t untied = 0;
  std::string own_name{};
  // For an untied strip whose place among the strips is known: the name of the track row at that
  // place (the track it stands for in the track order, though its settings are not proven its).
  std::string order_name{};
};

struct TrackView {
  uint8_t shown = 1;
  int32_t height = 0;
  uint32_t number = 0;  // 1-based track number for a default colour; 0 unassigned
  int32_t soloed = -1;
  int32_t solo_safe = -1;
  int32_t automation_mode = -1;  // 0 Off, 1 Read, 2 Touch, 3 Latch, 4 Write, 5 Touch/Latch
  int32_t trim = -1;
  std::string comment;
};

struct AutoPoint {
  double position = 0;  // samples or ticks, as the lane says
  double value = 0;
};

struct AutoLane {
  std::vector<AutoPoint> points;
  double initial = 0;
  uint8_t ticks = 0;  // 1: positions are ticks
  uint64_t base = 0;  // the run's 40-bit base position as stored
};

struct IoPathId {
  uint32_t low = 0;
  uint32_t high = 0;
};

struct SendRec {
  std::string name;
  double level_db = 0;
  uint8_t mode_bit = 1;
  AutoLane volume_lane, mute_lane, pan_lane, pan_right_lane;
  int32_t pan = 0;
  int32_t pan_right = 0;
  int32_t pan_count = 0;
  uint64_t holder_start = 0;
  uint64_t holder_end = 0;
  int32_t follow_main_pan = -1;
  IoPathId bus_path_id;
  uint8_t has_bus_path = 0;
  IoPathId parent_path_id;
  uint8_t has_parent_path = 0;
};

struct TrackMix {
  std::string name;
  double fader_db = 0;
  int32_t pan = 0;
  int32_t pan_right = 0;
  uint8_t muted = 0;
  uint8_t found = 0;
  std::vector<SendRec> sends;
  uint64_t fader_offset = 0;  // session offset of the fader record's level field
  AutoLane volume_lane, mute_lane, pan_lane, pan_right_lane, trim_lane;
  uint8_t stereo = 0;
  int32_t control_runs = 0;
  int32_t dual_pan = 0;
  AutoLane pan_left_lane;
  AutoLane extra_lane;
  uint8_t has_extra_lane = 0;
  std::vector<AutoLane> surround_lanes;
  std::vector<AutoLane> surround_lanes_2;
};

struct StripRouting {
  std::string name;
  std::string input_name;
  std::vector<SendRec> sends;
  std::string output_name;
  uint8_t no_output = 0;
  uint64_t strip_start = 0;
  uint64_t strip_end = 0;
  IoPathId input_id;
  int32_t input_kind = -1;
  uint64_t input_offset = 0;
  int32_t input_extra = 0;
  uint8_t has_input_extra = 0;
  IoPathId output_id;
  uint8_t output_matched = 0;
};

struct IoPath {
  uint64_t id = 0;  // first stored u32 in the low half, second in the high half
  uint8_t kind = 0;
  std::string name;
  std::vector<uint32_t> channels;
  uint64_t offset = 0;  // the block's 'Z'
};

}  // namespace korrin::ptxread
