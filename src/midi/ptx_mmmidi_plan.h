// Module mmmidi_plan: the MIDI planner (mmmidi::plan).
//
// From the middle model, read back as REAPER text and walked in its flat form, the planner
// decides which project tracks become Pro Tools MIDI, INSTRUMENT and MIDI LAYER tracks with
// which clips, names, patches and static mix, which MIDI routings run between project tracks
// (receives and folder children), and which notes the report gets. Each item's active take is
// folded into the item first; each MIDI item is read by mmmidi::read_item and each track's
// clips are made into tracks by mmmidi::plan_track.
// Callers reach it through its memo (ptx_mmmidi_memo).
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "midi/ptx_mmmidi.h"

namespace korrin {
namespace mmmidi {

// What a caller hands the planner: whether an item's audio file opens (absent: every named
// file counts as opening), the question's context, and the track names the session holds.
struct PlanRequest {
  Question opens = nullptr;
  void* context = nullptr;
  std::set<std::string> track_names;
};

// Fills the plan (cleared first). False, with the error text set and the plan empty, when the
// model does not render as REAPER text; every later failure is the plan's error, with true.
bool plan(std::string_view model, const PlanRequest& request, MidiPlan& out, std::string& error);

}  // namespace mmmidi
}  // namespace korrin
