// Module midilib_auto: the automation of the MIDI element's INSTRUMENT tracks.
//
// The automation element writes the lanes of audio tracks only. Before the MIDI element adds its
// tracks, instrument_automation plans every instrument track's mute, volume and dual pan lanes
// from its project track's envelopes with the same lane planner, holds a static level above the
// fader's top (+12 dB) there with a note, updates the plan's mix and mute of the track, and drops
// the planner's texts that left that automation to the automation element. The lanes it returns
// hold sample positions; once the tracks exist, to_lane_units puts each lane's positions in the
// unit of the lane the track holds (a new instrument track's lanes count samples, as the
// session's own do; a tick lane takes ticks of the tempo map), and autolib::request writes them
// and reads them back in that unit.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "midi/ptx_mmmidi.h"
#include "mix/ptx_mmauto.h"
#include "runtime/ptx_compat.h"

namespace korrin {
namespace midilib {

// The lanes of one instrument track, by its session name.
using AutomationRequests = std::vector<std::pair<std::string, TrackLanes>>;

// Plans the instrument tracks' lanes; appends its notes to the note list and changes the plan's
// left_out texts, mixes and mute states as it goes. A reader that fails gives one
// "Automation NOT WRITTEN (instrument tracks): " note (when the plan has an instrument track)
// and no request.
AutomationRequests instrument_automation(const std::string& model, const Bytes& session,
                                         std::vector<std::string>& notes, mmmidi::MidiPlan& plan);

// Puts each request's breakpoint positions (samples) in the unit of the lane its track holds in
// the session: a lane that counts ticks takes the ticks of the model's tempo map (kept strictly
// rising), a sample lane the samples as they are. ex::Refuse for a tick lane when the tempo map
// or the session rate cannot be read; the session's own failures pass through.
void to_lane_units(const std::string& model, const Bytes& session, AutomationRequests& requests);

}  // namespace midilib
}  // namespace korrin
