// Module takefacts: what REAPER keeps per item and per take beyond the model's core, read from
// the project text the model renders to, and merged into the clip plan's items.
//
// The clip plan gives an item its place, length and fades. Which take plays, the item and take
// volumes and pan, the take's polarity, the lock, the item's colour, the take's volume
// envelope, take plug-ins, GUID and ARA mode, and the PLAYRATE and SM lines of each take stand
// only in the REAPER lines. take_facts reads them per track and item; apply_take_facts merges
// them into the plan: the playing take, the clip gain and polarity, the take envelope, the clip
// colour and the stretch lines, and for an item of several takes the playing take as the
// item's source with the others kept for the alternate takes. Pure apart from the switches.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "clips/ptx_mmclips.h"

namespace korrin {

// One <ITEM block of the project.
struct ItemFacts {
  std::string position_text;   // the first POSITION value
  std::string length_text;     // the first LENGTH value
  std::vector<PlanTake> takes;  // one to start with; each TAKE line adds one
  std::uint64_t selected = 0;  // the last take whose TAKE line holds "SEL"; 0 when none
  bool used = false;           // merged into a plan item already
  std::string volume_text;     // the item's volume (VOLPAN's first value); empty without VOLPAN
  bool locked = false;         // the last LOCK value's integer part has bit 0 set
  std::string color_text;      // the first COLOR value
  std::string track_color_text;  // the track's PEAKCOL as read before the item began
};

// Per <TRACK block in order, its items in order.
using TrackFacts = std::vector<ItemFacts>;

// The facts of the model's project text; empty when the model does not render.
std::vector<TrackFacts> take_facts(std::string_view model);

// The palette colour a clip gets for a project colour (red, green, blue, each 0 to 255).
struct ClipColorMatch {
  std::int32_t index = 0;
  std::string how;
  double distance = 0;
};
using ClipColorMatcher =
    std::function<ClipColorMatch(std::int32_t red, std::int32_t green, std::int32_t blue)>;

// Merges the facts into the plan's items (tracks paired by position, items by their POSITION
// and LENGTH texts). A clip gets a colour of its own only through the matcher; with none, no
// clip does. Throws nothing; an item whose playing take's volume is not a finite number gets
// its reason.
void apply_take_facts(ClipPlan& plan, std::string_view model, const ClipColorMatcher& match);

// The clip gain in dB of a gain factor (item volume times the take volume's magnitude): 0 for a
// factor within 1e-9 of 1, -144.0 (the lowest) for one not above 0, else one decimal within
// -144.0 to +36.0.
double clip_gain_db_of(double g);

// What the clip gain of a finite gain factor does not carry, as the ending of a note: a silent
// item written at the lowest clip gain, or a gain past -144.0 or +36.0 written at that limit.
// Empty when the clip gain is the factor's.
std::string clip_gain_note(double g);

// True when a's time is smaller than b's (for a stable sort).
bool by_time(const EnvPoint& a, const EnvPoint& b);

}  // namespace korrin
