// Module mmclips: the clip plan of a middle model, the first planner the clips element runs.
//
// read_plan reads the model text into a ClipPlan: the project's rate, whether the model's core
// carries a Pro Tools flavor, and per track its items with their place, length, mute, loop,
// fade lines, takes and source, and the Pro Tools flavor's placement and fade records. The
// reader never refuses an item: a line it cannot read leaves a field unset, or puts a reason
// into the item or fade record concerned, and the planners after it decide what is written.
// The only failure of a read is a text that is not a middle model.
//
// The planners after this one add their own fields to these records (the media code reads the
// sources, takes and channel mode of items to judge their files); those fields stand after a
// mark in each record. The reader is pure: model text in, plan out, no files.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clips/ptx_fadecurves.h"
#include "mix/ptx_mmenv.h"

namespace korrin {

// One side (in or out) of an item's Pro Tools fade, as the flavor's FADE_IN or FADE_OUT line
// gives it.
struct FadeRecord {
  bool seen = false;         // a line of this side was met
  std::string text;          // the line, without leading blanks and trailing CR and LF
  std::int32_t record = -1;  // the session's fade record number; -1 when none was read
  std::int32_t kind = 0;     // 3 fade in, 2 fade out, 1 crossfade, 0 none
  std::int32_t slope = 0;    // 1 equal power, 2 equal gain, 3 none, 0 any other
  bool has_shape = false;    // type= or value= given
  std::int32_t type = 0;     // 0 standard, 1 S-curve, 2 preset, else the byte; 999 unreadable
  std::int32_t value = 0;    // a signed 16-bit number
  bool has_shape2 = false;   // type2= or value2= given
  std::int32_t type2 = 0;
  std::int32_t value2 = 0;
  std::uint64_t pre_samples = 0;    // samples of the fade before its anchor
  std::uint64_t total_samples = 0;  // samples of the fade in all
  std::uint64_t anchor = 0;         // the anchor in samples
  std::string unit;                 // "samples", "ticks" or "group_samples"
  std::string reason;               // empty when the record can be written
};

// One take plug-in chain (a <TAKEFX block) of a take.
struct TakeFx {
  std::vector<std::string> plugins;  // the second token of each plug-in block, in order
  bool has_bypass = false;           // a BYPASS line was read
  std::vector<std::string> bypass;   // the tokens after the first BYPASS line's keyword
};

// One <TAKE block of an item.
struct PlanTake {
  bool selected = false;  // its <TAKE line's second word is "SEL"
  std::string name;
  std::string soffs_text;
  std::string file;
  std::string source_kind;
  std::int32_t source_count = 0;

  // Filled by the take facts from the project's REAPER lines.
  std::string pan_text = "0";     // VOLPAN (first take) or TAKEVOLPAN (later takes)
  std::string volume_text = "1";
  std::string stretch_lines;      // its PLAYRATE and SM lines, each followed by "|"
  bool env_on = false;            // its <VOLENV holds points and is not switched off
  bool env_voltype = false;       // VOLTYPE's integer part is not 0
  std::vector<EnvPoint> env_points;
  bool has_aramod = false;
  std::string aramod;
  bool has_guid = false;
  std::string guid;
  std::vector<TakeFx> take_fx;

  // Set by the clips element when the take's clip cannot be written: why (its take lane
  // leaves it out with this reason).
  std::string reason;
};

// One <ITEM block of a track.
struct PlanItem {
  // 1-based line of the model text that opened the item; the clips element makes it the
  // item's line in the project file, which its notes name.
  std::uint32_t line = 0;
  // The seconds= values of POSITION, LENGTH and the takes' SOFFS (the last take with one wins):
  // the text as written, whether it is a decimal number, and then the number.
  double position_s = 0;
  bool position_ok = false;
  std::string position_text;
  double length_s = 0;
  bool length_ok = false;
  std::string length_text;
  double soffs_s = 0;
  bool soffs_ok = false;
  std::string soffs_text;
  std::uint64_t pt_place = 0;  // the Pro Tools place in samples (PLACEMENT)
  bool place_ok = false;
  bool muted = false;
  bool loop = false;
  std::int32_t take_count = 0;
  std::vector<PlanTake> takes;
  std::int32_t source_count = 0;
  std::string source_kind;  // the second word of the last <SOURCE line ("WAVE")
  std::string file;         // the last FILE of a source block, unquoted
  std::string name;         // the last take NAME, unquoted
  bool fadein_seen = false;
  std::string fadein_line;  // the first FADEIN line, trimmed
  bool fadeout_seen = false;
  std::string fadeout_line;
  FadeRecord fade_in;
  FadeRecord fade_out;
  // The first words of the flavor's other lines, each once, in order of first appearance.
  std::vector<std::string> unread_lines;
  std::string reason;  // empty while the item is to be written; else why it is not

  // Filled by the planners after the reader.
  std::string chanmode;  // CHANMODE of the playing take; empty when none
  std::int32_t lane = -1;  // a lane of a fixed-lane track that does not play; -1 when it plays

  // Frames at the session's rate (a file converted to that rate counted in converted frames).
  std::int64_t place = 0;         // the clip's first frame on the track
  std::int64_t length = 0;        // its length on the track
  std::int64_t source_start = 0;  // the first frame of the file it plays
  std::string note;               // a NOTE the closing notes report for a written item
  bool video_audio = false;       // it plays the audio of a video file
  bool video_sound_lost = false;  // it plays a video whose sound is not written (its reason)
  bool video_silent = false;      // it plays a video that holds no sound (its reason)
  std::int64_t video_end = 0;     // the frame at which the video ends; 0 when not known

  // The take facts: the playing take's gain, pan, polarity, lock, colour, envelope and other
  // takes.
  double take_pan = 0;            // -1 left to +1 right
  double item_volume = 1;
  bool polarity_flipped = false;  // the take's volume is negative
  std::string aramod;
  std::string guid;
  std::vector<TakeFx> take_fx;
  double clip_gain_db = 0;        // one decimal, -144.0 to +36.0
  bool has_clip_gain = false;
  bool take_env = false;          // the take volume envelope is written as a gain line
  bool take_env_voltype = false;
  std::vector<EnvPoint> take_env_points;  // sorted by time
  double take_env_gain = 0;       // item volume times the take volume's magnitude
  std::int64_t take_env_origin = 0;  // the place at which the envelope's times start
  std::int64_t take_env_length = 0;  // the length kept beside it
  bool lock = false;
  bool has_color = false;
  std::int32_t color_index = 0;
  std::string color_how;
  double color_distance = 0;
  std::vector<PlanTake> other_takes;  // every take but the playing one, in order

  // Play rate, pitch and stretch markers, and the clip planned for them.
  std::string stretch_lines;      // the playing take's PLAYRATE and SM lines, "|" after each
  std::vector<std::string> playrate_tokens;  // rate, preserve pitch, pitch, further values
  std::vector<std::vector<double>> stretch_markers;  // place in the item, place in the file[, slope]
  bool stretched = false;
  std::int64_t length_before_rate = 0;
  std::int64_t source_length = 0;  // file frames the stretched clip plays; 0 while none is planned
  std::vector<std::pair<std::int64_t, std::int64_t>> warp_nodes;  // (clip frame, frames from start)
  std::vector<std::pair<std::int64_t, std::int64_t>> warp_map;    // (clip frame, file frame)
  std::int64_t planned_place = 0;  // place when the stretch was planned
  double semitones = 0;
  std::string elastic_plugin;      // the Elastic Audio plug-in the clip needs
  std::string track_elastic_plugin;  // the track's plug-in when the item was planned
  std::int64_t loop_file_start = 0;  // a loop file to make: the file frame it starts from
  std::int64_t loop_file_frames = 0;  // and the frames it holds; 0 when none

  // Take plug-ins written as ARA data (Melodyne or SpectraLayers).
  bool has_ara = false;
  bool spectralayers = false;
  std::string ara_first;
  std::string ara_second;

  // A pass of a looped item that keeps its takes, with the looped item's place and length.
  bool loop_pass = false;
  std::int64_t loop_item_place = 0;
  std::int64_t loop_item_length = 0;

  // A stereo item joined from two halves.
  bool halves_have_ara = false;   // one of the halves carried Melodyne data
  bool two_mono_halves = false;   // it plays two mono files: file (left) and right_file
  std::string right_file;
  // The half it was joined from (its take pan, file and other takes those of that half) and the
  // other half, whose line, take pan, file and other takes are kept here: the other takes of
  // each half are takes of that half alone, joined again on their take lanes.
  bool halves_joined = false;
  double own_half_pan = 0;
  std::uint32_t partner_line = 0;
  double partner_pan = 0;
  std::string partner_file;
  std::vector<PlanTake> partner_takes;

  // Track planning: an item of the other width than its track's (it goes to a layer track),
  // the other channel of an earlier item's stereo clip, and the fades drawn into its clip gain
  // line.
  bool other_width = false;
  bool other_channel = false;
  std::vector<mm2ptx::FadeSegment> line_fades;
};

// One alternate playlist of a track: its name, its clips and their fade requests.
struct Playlist {
  std::string name;
  std::vector<PlanItem> items;
  std::vector<std::string> fade_requests;
};

// One <TRACK block of the core (a track inside a track is a plan track of its own).
struct PlanTrack {
  std::uint32_t line = 0;  // 1-based line of the model text that opened the track
  std::string name;        // its NAME, without one pair of surrounding quotes
  bool has_name = false;
  std::int32_t lane_count = 0;  // <LANE blocks directly inside a <LANES directly inside it
  std::vector<PlanItem> items;

  // Filled by the planners after the reader.
  std::string reason;        // why the track is not written; empty while it is
  std::string parent;        // for a layer track, the track whose audio it carries
  std::string elastic_plugin;  // the Elastic Audio plug-in of its stretched clips so far
  std::vector<std::string> lane_names;  // LANENAME values, lane 0 first
  std::map<std::int32_t, std::string> lane_plugins;  // lane to its Elastic Audio plug-in
  // The items of each lane that does not play, taken off the track's own list.
  std::map<std::int32_t, std::vector<PlanItem>> lane_items;
  std::uint32_t dropped_lane_items = 0;  // lane items left out (FALTRIX_ALTS "0")
  std::vector<std::string> take_lane_plugins;  // per take lane, its Elastic Audio plug-in
  std::uint32_t width = 0;                     // channels of its playlists; 0 while not known
  bool has_playlists = false;  // it holds take lanes or lanes that do not play
  std::vector<Playlist> playlists;          // its alternate playlists, in order
  std::vector<std::string> fade_requests;   // the fade requests of its own playlist
  std::uint32_t layer_number = 0;  // of a layer track, 2 and up; 0 for every other track
};

struct ClipPlan {
  std::int32_t version = 0;   // the MM_VERSION line's number (0 when it holds none)
  bool has_rate = false;      // the core's SAMPLERATE line gave a rate_hz
  std::uint32_t rate_hz = 0;  // the low 32 bits of that value
  bool pt_flavor = false;     // a <FLAVOR PROTOOLS block stands directly in <CORE
  std::vector<PlanTrack> tracks;
  // The source kinds the clips element may write; the reader leaves it as a new plan has it.
  std::set<std::string> source_kinds = {"WAVE"};
};

// Places, lengths and offsets of the plan are frames at the session's rate. Every frame count
// the planners make from a project's number stays below this bound, so that the sums and
// products the planners form of two or three of them (a place plus a length, a length at four
// times the rate) never leave the signed 64-bit range. 2^60 frames at 192000 Hz are some
// 190000 years.
inline constexpr std::int64_t kFrameLimit = std::int64_t{1} << 60;

// x rounded half to even, as frames: false (out untouched) for NaN, an infinity or a result
// whose magnitude is not below kFrameLimit.
bool frames_half_even(double x, std::int64_t& out);

namespace mmclips {

// The model's plan, through a process-wide one-entry cache of the last text read successfully
// (the caller always gets its own copy). False with the error "not a .quorvel" when the text
// has no root line, or nothing after it; the plan is then a new ClipPlan and the cache stays.
bool read_plan(std::string_view model_text, ClipPlan& plan, std::string& error);
// The same read without the cache.
bool read_plan_uncached(std::string_view model_text, ClipPlan& plan, std::string& error);

// The key=value fields of the line after its first word, in line order (both outputs emptied
// first). False at the first field without a '=' after its first character, or whose key was
// given already; the fields before it stay in the outputs.
bool model_line_map(std::string_view line, std::map<std::string, std::string>& fields,
                    std::vector<std::string>& keys);

// One shape group of a fade record: "standard" 0, "s_curve" 1, "preset" 2 or a number below
// 256 (else 999), and a value of -32768 to 32767. False with the reason when either fails (the
// type's reason first).
bool read_fade_type(std::string_view type_text, std::string_view value_text, std::int32_t& type,
                    std::int32_t& value, std::string& reason);

}  // namespace mmclips
}  // namespace korrin
