// Module mm2ptx, the track planners the clips element asks before it writes a track: which
// project tracks may carry layer tracks (copies of a track holding its overlapping items), and
// which tracks are FX tracks (no items, plug-ins only).
//
// Both are pure functions of the model text and a few switch values: they render the model's
// REAPER text through mm2rpp, read it with mmmidi::parse_shared and the track names of
// rpptracks, and write nothing anywhere. What a planner cannot plan comes back in its result
// (a reason under the track's name); a model that does not render or parse gives the empty
// result. Each keeps a one-entry cache of its last input and result.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace korrin::mm2ptx {

// The layer plan: for a track named N, under N the reason its layer tracks are not written
// ("layer tracks are not written by this step where ..."), or the byte 0x01 and the note for
// a track with a stereo part (only with FALTRIX_LAYERBAL "0"); and the marks, each "1":
// "\x01beats " N (the timebase is beats), "\x02sum " N (the layers may be summed on an aux
// track), and with the sum mark "\x03new " N (no plug-ins), "\x03recv " N (takes receives),
// "\x03stpan " N (stereo pan, or a pan off centre) and "\x03movpan " N (a moving pan
// envelope was accepted).
using LayerPlan = std::map<std::string, std::string>;

// The switches of the layer plan, each true when its variable is exactly "0".
struct LayerSwitches {
  bool all_off = false;      // FALTRIX_LAYERALL: only tracks with plug-ins may be summed
  bool recv_off = false;     // FALTRIX_LAYERRECV: a track taking receives is never summed
  bool flatpan_off = false;  // FALTRIX_LAYERFLATPAN: a one-value pan envelope counts as moving
  bool movpan_off = false;   // FALTRIX_LAYERMOVPAN: a moving pan envelope is refused
  bool bal_off = false;      // FALTRIX_LAYERBAL: the stereo-part note is written
  bool operator==(const LayerSwitches&) const = default;
};
// The switches as the environment sets them now.
LayerSwitches layer_switches();

// The layer plan of every project track (tracks past the shorter of the track sections and
// the track names are not planned). The reference stays valid until a call with another text,
// other switches or other track-name overrides.
const LayerPlan& plan_layer_tracks(std::string_view model_text, const LayerSwitches& switches);
// The same with the switches of the environment.
const LayerPlan& plan_layer_tracks(std::string_view model_text);

// One FX track: a track without items whose chain holds plug-ins.
struct FxTrack {
  std::int32_t kind = 1;     // 1 without an instrument, 2 when a plug-in is an instrument
  std::int32_t plugins = 0;  // the plug-ins of the track's chains
  std::string label;         // "track N " + the repr of the track's NAME ("Track N" when none)
  bool operator==(const FxTrack&) const = default;
};
// By track name.
using FxPlan = std::map<std::string, FxTrack>;

// The FX tracks of the project; empty when not enabled (FALTRIX_FXTRACK "0"). The reference
// stays valid as plan_layer_tracks' does.
const FxPlan& plan_fx_tracks(std::string_view model_text, bool enabled);
// The same, enabled unless FALTRIX_FXTRACK is "0" now.
const FxPlan& plan_fx_tracks(std::string_view model_text);

}  // namespace korrin::mm2ptx
