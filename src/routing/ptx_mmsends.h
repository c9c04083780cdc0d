// Module mmsends: the sends planner's records that the aux-track lane planner reads and fills.
//
// The sends planner turns receiving tracks into aux tracks; for each, aux_build_lanes (mmauto)
// plans the aux track's dual pan, volume and mute lanes from its source track's envelopes and
// adds its notes and NOT WRITTEN texts to the plan. These are the least of the planner's records
// that this needs; the planner itself comes with the sends element.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "mix/ptx_mmauto.h"
#include "mix/ptx_mmenv.h"
#include "mix/ptx_panlaw.h"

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

}  // namespace korrin
