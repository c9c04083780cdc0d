// Module pluglanes: a REAPER plug-in's envelopes as automation lanes of its Pro Tools insert.
//
// Each <PARMENV section after a plug-in in its FXCHAIN automates one parameter. `param_lanes`
// turns the plug-in's parameter envelopes into lanes of the insert's controls (the control
// found by module plugcontrols): points sorted, stepped, rounded to samples at the session
// rate or to ticks (960,000 a quarter note) on tick-based tracks, at most 30,000 a lane.
// REAPER's own Bypass, wet and Delta envelopes (identifier "bypass", "wet", "delta" after the
// parameter number) are taken out first by `bypass_wet_lanes`: the Bypass envelope becomes the
// insert's Master Bypass lane, which `master_bypass_lane` adds to the insert's "__lanes"; wet
// and Delta have no Pro Tools control and are noted.
//
// An envelope that cannot be written costs that envelope alone: a note pair of the track says
// which one (its parameter, its points and its automation items) and why, and the insert and
// its other envelopes are written. Written lanes get one
// summary line per insert in the note list. Nothing here keeps state between calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "clips/ptx_gainline.h"
#include "plugins/ptx_mm2plugs.h"
#include "record/ptx_plugdict.h"
#include "runtime/ptx_rppsection.h"

namespace korrin {

// One point of a parameter envelope as the project holds it: seconds, REAPER's normalised
// value, and its shape (0 straight line, 1 square, others curved): the envelope point record
// the clip gain lines and track envelopes use.
using ParamEnvPoint = cg::EnvPoint;

// The Master Bypass lane made from a Bypass envelope: present 1 when a lane was made; how
// many times the envelope switches, and how many of those fall on a curved segment.
struct BypassLane {
  std::int64_t present = 0;
  PlugLane lane;
  std::int32_t switches = 0;
  std::int32_t curved = 0;
  std::int64_t section = -1;  // the Bypass envelope's section, which names it where it is lost
};

// The Master Bypass lane's values for playing and for bypassed (0.5 + 2^-31).
inline constexpr double kLanePlaying = 0.5;
inline constexpr double kLaneBypassed = 0.5000000004656613;

namespace plugstate {

// The points of one <PARMENV section: each line whose first token is "PT" (time, value and
// an optional shape), in line order. A PT line of fewer than three tokens throws ex::Crash
// "IndexError: list index out of range"; a time, value or shape that is not a finite number
// throws mmmidi::Stop "envelope point is not a number: " and the token's repr; a shape beyond
// 32 bits throws mmmidi::Stop "envelope point shape is beyond 32 bits: " and its repr.
std::vector<ParamEnvPoint> param_envs(const RppSection& section);

}  // namespace plugstate

// b's time is after a's (false for equal times and NaN); sorting is stable under it.
bool point_time_less(const ParamEnvPoint& a, const ParamEnvPoint& b);

// The insert's parameter envelopes as lanes, in the order of its envelope sections. `code` is
// the insert's identity code (or "FabFFQ3p" for Pro-Q 3); `label` opens the track's notes;
// `look_in_state` and `state` are for the control search; `tick_based` the track's time base.
std::vector<PlugLane> param_lanes(PlugLibrary& lib, const PlannedInsert& insert,
                                  const std::string& code, const std::string& label,
                                  bool look_in_state, const std::string& state, bool tick_based);

// Why the envelopes of a plug-in that is not written with its settings are not written.
inline constexpr std::string_view kEnvelopesUnwritten =
    "the plug-in is not written with its settings, so none of its controls is automated";

// Names, as note pairs of the track, each envelope of the sections (a plug-in's <PARMENV
// sections) that is not written, and why: its parameter (number and the name the project gives
// it, else the one the parameter-names table gives the plug-in, or REAPER's Bypass, Wet or
// Delta), its points and its automation items: "plug-in VST: X (Maker): the envelope of
// parameter 5 (Gain), 3 point(s), is NOT written: " + why.
void envelopes_not_written(PlugLibrary& lib, const std::string& label, const std::string& plugin,
                           const std::vector<std::int64_t>& sections, const std::string& why);

// Takes REAPER's own envelopes out of the insert's envelope list and count (unless
// FALTRIX_BYPENV=0) and gives the Master Bypass lane of its Bypass envelope, if it makes one.
BypassLane bypass_wet_lanes(PlugLibrary& lib, PlannedInsert& insert, const std::string& label,
                            bool tick_based);

// A copy of the values with the Master Bypass lane appended to "__lanes" when the bypass lane
// is present, with its summary line unless quiet (the second and later inserts of a plug-in
// written in series).
PlugDict master_bypass_lane(PlugLibrary& lib, const PlugDict& values, const BypassLane& bypass,
                            const std::string& label, const PlannedInsert& insert, bool quiet);

// Sample positions at the session rate as tick positions: through the library's tempo plan,
// or a quarter note every half second; rounded half to even and made strictly increasing.
// False when a position lies beyond what a 64-bit position holds (out is then of no use).
bool lane_ticks(const PlugLibrary& lib, std::vector<std::pair<std::int64_t, double>>& points);

}  // namespace korrin
