// Module autoreq: the requests of the lane verbs gathered from planned tracks, their JSON texts
// as the step list records them, and autolib::request, which writes the lanes of a list of
// tracks one track at a time and records each verb as an "autolib.py" step.
//
// The texts are compact JSON byte for byte (module tooljson): a name is a quoted string with
// only the quote, the backslash and control bytes escaped; a lane is [initial,[[position,
// value],...]]; a lane entry puts the name first, [name,initial,[...]].
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mix/ptx_autolane.h"
#include "mix/ptx_automodes.h"
#include "mix/ptx_autoverbs.h"
#include "mix/ptx_mmauto.h"
#include "runtime/ptx_compat.h"
#include "record/ptx_steplist.h"

namespace korrin {

namespace autojson {

// [initial,[[position,value],...]]
std::string lanes(const BreakpointList& lane);
// [name,initial,[[position,value],...]]
std::string lane_entry(std::string_view name, const BreakpointList& lane);
// The one pan lane's lanes text, or {"pan":...,"panr":...} with the knob lanes flagged.
std::string pan_fields(const TrackLanes& lanes);
// [[name,mode,0],...]
std::string modes_request(const std::vector<ModeRequest>& requests);
// [[name,initial,[...]],...]
std::string lane_requests(const std::vector<autolib::LaneRequest>& requests);
// [[name,pan fields],...], each entry from the track's lanes.
std::string pan_request(const std::vector<std::pair<std::string, const TrackLanes*>>& tracks);
// {"wants":[lane entries],"pans":{name:pan fields,...}} or "pans":null when none is given.
std::string volume_request(const std::vector<autolib::LaneRequest>& wants,
                           const std::vector<std::pair<std::string, const TrackLanes*>>& pans);

}  // namespace autojson

namespace autolib {

// Whether the track has a pan lane of any kind: its one pan lane or a knob lane.
bool has_pan_lanes(const TrackLanes& lanes);
// The pan request of a track: its one pan lane (not dual) when it has one, else its knob lanes.
PanRequest pan_request_of(const TrackLanes& lanes);
LaneRequest lane_request(std::string_view name, const BreakpointList& lane);

// OUT with each track's mute lane, then its pan lanes (when it has no volume lane) or its volume
// lane with its pan lanes, each verb recorded as an "autolib.py" step with its request. The
// verbs' exceptions pass through unchanged.
Bytes request(const Bytes& in, const std::vector<std::pair<std::string, TrackLanes>>& tracks,
              StepList& steps);

}  // namespace autolib
}  // namespace korrin
