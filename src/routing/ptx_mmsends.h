// Module mmsends: the sends planner's records that the aux-track lane planner reads and fills.
//
// The sends planner turns receiving tracks into aux tracks; for each, aux_build_lanes (mmauto)
// plans the aux track's dual pan, volume and mute lanes from its source track's envelopes and
// adds its notes and NOT WRITTEN texts to the plan. These are the least of the planner's records
// that this needs; the planner itself comes with the sends element, and until then plan answers
// as a planner that could not plan.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "mix/ptx_mmauto.h"
#include "mix/ptx_mmenv.h"
#include "mix/ptx_panlaw.h"
#include "session/ptx_steplist.h"

namespace korrin {

// What the sends planner decided.
struct SendsPlan {
  bool refused = false;                     // the planner stopped without a usable plan
  std::set<std::string> built;              // tracks whose builds the sends element makes
  std::map<std::string, TrackLanes> lanes;  // knob lanes and notes, by track name
  std::vector<std::string> notes;           // reported as notes of the sends element
  std::vector<std::string> unwritten;       // "Automation NOT WRITTEN (" ... ")" texts
};

// The sends planner's working record, as the aux-track lanes read it.
struct SendsWork {
  PanLaw law;
  std::string depth;  // the session's Pan Depth text
  double rate = 0;
  std::vector<Envelope> envelopes;  // every project track's, in track order
  SendsPlan plan;
};

// One track that becomes an aux track.
struct AuxSource {
  std::string name;
  std::string label;
  std::int32_t number = 0;  // 1-based project track number, 0 for none
  double left_knob = -1.0;
  double right_knob = 1.0;
  bool has_pan_mode = false;
  std::int32_t pan_mode = 0;
  bool muted = false;    // no mute lane
  bool no_dual = false;  // its dual pan envelopes are not planned
};

// The automation of that aux track.
struct AuxLanes {
  std::int32_t level = 0;  // the fader, tenths of a dB
  bool start_muted = false;
  bool has_volume = false;
  BreakpointList volume;
  bool has_mute = false;
  BreakpointList mute;
  bool has_left_knob = false;
  bool has_right_knob = false;
  BreakpointList left_knob;
  BreakpointList right_knob;
  bool knobs_static = true;  // cleared when the knob lanes are given
};

namespace mmsends {

// The sends plan of the model over the written tracks (widths and the pass record's
// written-tracks block: inst_tracks, written_tracks, tick_tracks) at the session rate. This
// build has no sends planner: false, with a refused plan and the error text saying so.
bool plan(std::string_view model, const TrackWidths& widths, const mm2ptx::ClipResult& written,
          SendsPlan& out, std::string& error, double rate);

}  // namespace mmsends

}  // namespace korrin
