// Module mmmidi_track: one project track's planned clips made into session tracks
// (mmmidi::plan_track).
//
// The clips go in time order onto one MIDI or INSTRUMENT track; a clip that overlaps the one
// ahead of it cuts that one where it starts and takes over the events the earlier clip starts
// under it, and a clip that starts with the one ahead or differs from it in mute state goes to
// a MIDI LAYER track right after the main one. Every track and clip gets a name no other of the
// plan has, within the 255 bytes a session keeps; the track's patch comes from its program
// changes and an instrument track's static fader and pan from the project track's fader facts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "midi/ptx_mmmidi.h"
#include "mix/ptx_mmfader.h"

namespace korrin {
namespace mmmidi {

// What the planner knows of one project track.
struct MidiTrackFacts {
  std::uint32_t track_number = 0;  // from 1
  std::string name;
  std::string label;       // "track N " + the repr of the name
  std::string instrument;  // the instrument plug-in text; empty when none
  bool has_audio = false;
  bool muted = false;
  bool has_colour = false;
  std::uint32_t red = 0;
  std::uint32_t green = 0;
  std::uint32_t blue = 0;
  std::vector<MidiClipPlan> clips;
};

// The names of one planning run: those MIDI tracks must not take, and those given so far.
struct NameSets {
  std::set<std::string> reserved;
  std::set<std::string> track_names;
  std::set<std::string> clip_names;
};

// The longest track or MIDI clip name a session keeps, in bytes.
inline constexpr std::size_t kLongestName = 255;

// base + suffix held to kLongestName bytes: base is cut after a whole character (never inside
// a UTF-8 sequence) so that the suffix, a few bytes at most, stays whole.
std::string session_name(std::string_view base, std::string_view suffix = {});

// Appends the track's session tracks (main track first, then its layers) and their notes to
// the plan, and the names given to the sets. fader is the project track's fader facts or none.
void plan_track(MidiPlan& plan, const MidiTrackFacts& facts, NameSets& names,
                const mmfader::TrackFader* fader, double pan_law, std::int32_t pan_law_flags);

}  // namespace mmmidi
}  // namespace korrin
