// Module revrpp (writer state): what the project writers read and raise besides their
// arguments, held process-wide for one conversion (`writer()`; `reset_writer()` before each):
// the envelope settings the driver and the receive writer set around a call, the middle-model
// flag, the comments mode and the per-track tables the driver fills while it reads the session,
// the summary of track views, and the counters the writers raise for the summary.
//
// Counters and the conversion counters they feed (the summary's names):
//   travel_ramps   -> volume_ramps          travel_points -> volume_ramp_points
//   playoff_tracks -> user_offsets          the view summary's counts -> hidden_tracks,
//   track_heights, soloed_tracks, solo_safe_tracks, comment_tracks, with their name texts
//   (hidden_tracks_text, soloed_tracks_text, solo_safe_tracks_text, comment_tracks_text)
//   polarity_tracks -> trim_flips_track_phase   comment_items: the driver's own summary count
//
// Also the small text sinks: every writer appends to a std::string; the FILE* forms write that
// text to an open project file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "write/ptx_revrpp_records.h"

namespace korrin::revrpp {

// Track names, hidden, soloed, solo-safe and commented tracks, counted once per track key.
struct ViewSummary {
  std::set<std::string> counted;
  int hidden = 0;
  std::string hidden_names;     // each name preceded by one blank
  int soloed = 0;
  std::string soloed_names;
  int solo_safe = 0;
  std::string solo_safe_names;
  int commented = 0;
  std::string commented_names;
  int with_height = 0;
};

struct WriterState {
  // Envelope settings (the track being written).
  int envelope_active = 1;        // the number after ACT
  bool envelope_arm = false;      // ARM 1 for the track's own lanes when set
  double volume_scale = 1;        // factor on "VOLENV2" points when not 1
  double aux_volume_scale = 1;    // factor on "AUXVOLENV..." points when not 1
  bool receive_short_form = false;
  double receive_initial_tenths = 0;
  // The run writes the middle model: `<PROTOOLS` sub-blocks are written.
  bool model_output = false;
  // Track comments: 0 as items, 1 as project notes, 2 nowhere.
  int comments_mode = 1;

  // Tables by track name, filled by the driver.
  std::map<std::string, ptxread::TrackView> track_views;
  std::map<std::string, std::int32_t> playback_offsets;
  std::map<std::string, int> colour_indices;
  std::set<std::string> other_colours;
  std::map<std::string, int> track_widths;
  std::map<std::string, int> whole_flips;
  std::map<std::string, int> left_flips;
  std::map<std::string, int> right_flips;
  std::map<std::string, int> polarity_split;  // written by polarity_of: 1 left, 2 right
  std::set<std::string> polarity_counted;     // written by polarity_of with recording on
  std::vector<std::pair<std::string, std::string>> project_comments;  // (track name, comment)

  ViewSummary view_summary;
  // Counters.
  long travel_ramps = 0;
  long travel_points = 0;
  long playoff_tracks = 0;
  long polarity_tracks = 0;
  long comment_items = 0;
};

WriterState& writer();
// Before each conversion: the writer state, and revutil's time base and pan settings, to their
// defaults (ACT 1, not armed, comments as project notes, 48000 Hz at 120 bpm, -3 dB).
void reset_writer();

// The run writes the middle model: not a check run, and the output path ends in ".quorvel"
// compared without regard to case.
bool wants_model_output(std::string_view output_path, bool check);

// printf-style text appended to `out`.
void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes the text to the open file; false when it could not be written whole.
bool write_text(std::FILE* file, const std::string& text);

}  // namespace korrin::revrpp
