// Module mmmidi_memo: the memo through which every element asks for the MIDI plan
// (mmmidi::plan_memo).
//
// The instrument-tracks adapter, the master-pan verb and the MIDI element each ask for the plan
// of one model text in a pass, often more than once. The memo keeps the last four plans, each
// with the request it answered and the answers the file question gave while it was made, and
// hands back a copy while the text, the request and every one of those answers are the same.
// It lives for the whole process and is never cleared.
#pragma once

#include <string>
#include <string_view>

#include "midi/ptx_mmmidi.h"
#include "midi/ptx_mmmidi_plan.h"

namespace korrin {
namespace mmmidi {

// How many plans the memo keeps.
inline constexpr std::size_t kPlanMemoEntries = 4;

// The plan of mmmidi::plan, from a kept entry or a new one (the oldest of four dropped). The
// error text is set only when the kept or new entry's is not empty.
bool plan_memo(std::string_view model, const PlanRequest& request, MidiPlan& out,
               std::string& error);

}  // namespace mmmidi
}  // namespace korrin
