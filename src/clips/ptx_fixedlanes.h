// Module fixedlanes: the lanes of REAPER tracks in fixed item lanes, and every item's channel
// mode, read from the project text the model renders to.
//
// A track in fixed item lanes (FREEMODE 2) shows its items on numbered lanes, and only the
// lanes its LANESOLO mask names play. The clip plan does not say on which lane an item sits.
// fixed_lanes marks every item that sits on a lane that does not play with that lane's number,
// copies the track's lane names into the plan and puts the track's items in the order of the
// project's <ITEM blocks; such items are later written as alternate playlists. For every track
// it carries the channel mode (CHANMODE) of each item's playing take into the plan.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "clips/ptx_mmclips.h"

namespace korrin {

// Marks the lanes, copies the lane names and orders the items of the plan's fixed-lane tracks,
// and carries the channel modes. Nothing changes when the model does not render.
void fixed_lanes(ClipPlan& plan, std::string_view model);

// True when a's key is below b's (for a stable sort of (key, item index) pairs).
bool by_lane_key(const std::pair<std::uint64_t, std::uint64_t>& a,
                 const std::pair<std::uint64_t, std::uint64_t>& b);

}  // namespace korrin
