// Module mm2plugs_write: the track chain writer. One track's planned chain becomes the inserts
// to ask of the insert step (plug-ins in planning order, the fader Trims after them, the Trim
// of the track's polarity last), the side-chain keys to give them, and the user's lines about
// every planned plug-in. The writers of each insert kind share the working state of one call.
#pragma once

#include <cstddef>
#include <vector>

#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_pluglanes.h"

namespace korrin {
namespace mm2plugs {

// The working state of one call of track_chain: the facts taken from the targets at its start
// (some target is the track itself, an instrument track or an aux track made for it; the
// track's Trims go on each of several layer tracks of one width; lanes are in ticks), and
// widened_so_far, set once a plug-in has made the mono track stereo.
struct ChainWork {
  PlugLibrary& lib;
  const ChainPlan& plan;
  ChainResult& result;
  bool has_track = false;
  bool has_instrument_target = false;
  bool has_aux_target = false;
  bool layer_trims = false;
  bool lanes_in_ticks = false;
  bool widened_so_far = false;
};

// The insert in hand: the writer's own copy, its place in the sorted chain (from 0), whether it
// is a Trim of the track written on each layer track, and the Master Bypass lane of its Bypass
// envelope, which every writer hands to master_bypass_lane with the insert's values.
struct InsertWork {
  PlannedInsert& insert;
  std::size_t place = 0;
  bool is_layer_trim = false;
  BypassLane bypass;
};

// Fills the result (handed in fresh) for the plan's chain on these targets.
void track_chain(PlugLibrary& lib, const ChainPlan& plan, const std::vector<ChainTarget>& targets,
                 ChainResult& result);

// The chain's order: the track's polarity Trim last, the fader's Trims before it, every other
// insert ahead of both (a stable sort keeps the planning order within each rank).
bool insert_rank_less(const PlannedInsert& a, const PlannedInsert& b);

// The lines of an Avid Trim that stands for the track's polarity, REAPER's channel polarity
// plug-in or its volume plug-in, once its request (the last of the result's) is appended. A
// fader Trim or an extra Trim of a split gain gets none.
void trim_lines(ChainWork& work, const InsertWork& item);

}  // namespace mm2plugs
}  // namespace korrin
