// Module autoplan: the automation plan of a conversion pass, for every track the session holds.
//
// mmauto::plan_tracks plans each written track's volume, mute, pan and knob lanes from its
// envelopes (volume_lanes), with the static mix values that go with them, then lets two
// project-wide rules act on the per-track plans: the sends plan takes over the knob lanes of
// the tracks it builds, and a VCA lead's fader and volume envelope are folded into its
// followers' own volume automation (a VCA master's automation is not written). Its memo holds
// the last four distinct inputs, keyed on everything the plan and the sends plan read, so the
// repeated requests of one pass are copies.
//
// mm2auto::auto_plan is how the elements of a pass ask for the plan: it reads the session rate
// and the written tracks' widths from the pass, and, when asked to adjust, shifts the volume
// lanes of the tracks the widen probe changed by the gain the probe measured.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "record/ptx_runrecord.h"
#include "mix/ptx_mmauto.h"
#include "record/ptx_steplist.h"

namespace korrin {

// The automation plan of a pass. An empty plan has every member empty.
struct AutoPlan {
  std::vector<std::string> tracks;          // planned tracks' names, in project order
  std::map<std::string, TrackLanes> lanes;  // per planned track, its lanes
  std::map<std::string, MixValues> mixes;   // per planned track, its static mix values
  std::vector<std::string> unwritten;       // "Automation NOT WRITTEN (" + text + ")"
  std::vector<std::string> notes;           // "NOTE (automation): " + text
  std::set<std::string> folded;             // followers that took their VCA lead's level
  std::set<std::string> built_by_sends;     // tracks whose builds the sends element makes
};

namespace mmauto {

// The plan of every project track that widths names as a written track. written is the pass
// record whose written-tracks block the sends plan reads. False only when the faders, the
// envelopes or the mutes cannot be read; the error text is then theirs and the plan is empty.
bool plan_tracks(const std::string& model, const TrackWidths& widths, double rate,
                 const mm2ptx::ClipResult& written, AutoPlan& plan, std::string& error);

// Whether the last plan_tracks call was answered from the memo (for the tests of the memo keys).
bool last_plan_from_memo();

}  // namespace mmauto

namespace mm2auto {

// The plan of the pass: the session rate read from session, the widths from the pass's step
// list. With adjust, the volume lanes of the tracks in result.widened are shifted by the level
// the widen probe measured. False when the rate cannot be read or the plan fails.
bool auto_plan(const std::string& model, const Bytes& session, const mm2ptx::ClipResult& result,
               AutoPlan& plan, std::string& error, bool adjust);

}  // namespace mm2auto

}  // namespace korrin
