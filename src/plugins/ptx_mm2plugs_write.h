// Module mm2plugs_write: the track chain writer. One track's planned chain becomes the inserts
// to ask of the insert step (plug-ins in planning order, the fader Trims after them, the Trim
// of the track's polarity last), the side-chain keys to give them, and the user's lines about
// every planned plug-in. The writers of each insert kind share the working state of one call.
//
// A chain is written insert by insert: an insert that cannot stand on the track gets its line
// (and a placeholder where the rules allow) and the chain goes on. Only a stop set by a writer
// refuses the whole chain: every line the call added is taken back, no insert is asked, and
// one line says why.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "plugins/ptx_mm2plugs.h"
#include "plugins/ptx_pluglanes.h"

namespace korrin {
namespace mm2plugs {

// The working state of one call of track_chain: the facts taken from the targets at its start
// (some target is the track itself, an instrument track or an aux track made for it; the
// track's Trims go on each of several layer tracks of one width; lanes are in ticks), and
// widened_so_far, set once a plug-in has made the mono track stereo. The targets are the
// result's copy of them. start holds the library's line counts when the call began, which a
// refused chain is cut back to; reworded, the planner's lines this call worded anew (each
// index with its old text), which a refused chain gets back.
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
  NoteMark start{};
  std::vector<std::pair<std::size_t, std::string>> reworded{};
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

// A copy of the plan's inserts in the order they are written (a stable sort by rank).
std::vector<PlannedInsert> sorted_inserts(const ChainPlan& plan);

// Takes the facts of the result's targets into the working state (FALTRIX_LAYERTRIM "0" keeps
// the track's Trims off layer tracks).
void take_target_facts(ChainWork& work);

// Whether the insert is a Trim of the track's level or polarity that goes on each layer track.
bool is_layer_trim(const ChainWork& work, const PlannedInsert& insert);

// A placeholder for the insert of a plug-in that is not written with its settings (the
// empty-state mode: an active insert of its own identity), appended to the requests where the
// placeholder rules allow one; one whose name a session's plug-in list cannot hold is not asked
// (its note is taken back), as the insert step would refuse it. True when one was appended.
bool append_placeholder(ChainWork& work, const PlannedInsert& insert, bool empty_state);

// Names each envelope of the insert's plug-in as not written: the plug-in is not written with
// its settings (a placeholder, or nothing, stands in its place), so no control of it is
// automated. Its Bypass envelope, taken out of the list for the Master Bypass lane, too.
void envelopes_not_written(ChainWork& work, const InsertWork& item);

// Whether a plug-in's insert finds no room: the track it goes on holds ten inserts already.
// (An insert on several tracks, or ahead of the track's instrument, is refused for that.)
bool no_room(const ChainWork& work, const InsertWork& item);

// A plug-in that finds no room on the track costs itself alone: no insert and no placeholder
// for it, and its one line gives that reason (a placeholder's line from the planner is worded
// anew), with its envelopes named as not written.
void leave_out_for_room(ChainWork& work, const InsertWork& item);

// Writes one insert by its kind: a placeholder, a taught insert or Trim, Pro-Q 3, Dyn3 or EQ3.
void write_insert(ChainWork& work, InsertWork& item);

// The refusal of the whole chain for the result's stop: the library's lines and notes cut back
// to work.start, no request and no key asked, and the one line saying why.
void refuse_chain(ChainWork& work);

// The lines of an Avid Trim that stands for the track's polarity, REAPER's channel polarity
// plug-in or its volume plug-in, once its request (the last of the result's) is appended. A
// fader Trim or an extra Trim of a split gain gets none.
void trim_lines(ChainWork& work, const InsertWork& item);

}  // namespace mm2plugs
}  // namespace korrin
