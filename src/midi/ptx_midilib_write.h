// Module midilib_write: the MIDI element of a conversion pass (midilib::write_midi).
//
// It asks the MIDI planner, through its memo, what the project's MIDI becomes; plans the
// INSTRUMENT tracks' automation (midilib_auto); adds every planned MIDI, instrument and MIDI
// LAYER track with its static mix and patch; writes the instrument tracks' lanes; writes every
// planned clip; and reads the session back to prove that it holds exactly the clips built. Only
// then are the session bytes replaced and the MIDI track list, track facts, routes and the two
// "midilib.py" steps recorded for the elements after it. What it cannot write is a NOT WRITTEN
// note, and the session then stays as the element received it. The element never ends the pass.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "record/ptx_runrecord.h"
#include "midi/ptx_midilib_build.h"
#include "midi/ptx_mmmidi.h"
#include "runtime/ptx_compat.h"

namespace korrin {
namespace midilib {

// Always true; the session bytes change only when every step succeeded.
bool write_midi(const std::string& model, Bytes& session, std::vector<std::string>& notes,
                mm2ptx::ClipResult& result, mm2ptx::ClipOpts& opts);

// The project track numbers (from 1) of the MIDI and instrument tracks the element plans for
// the pass as it stands, each with whether the track of its own name is an instrument track:
// the element writes their mutes with the tracks. Empty when it plans none (a Pro Tools model,
// a plan that stops, no MIDI item).
std::map<std::uint32_t, bool> planned_track_numbers(const std::string& model,
                                                    const mm2ptx::ClipResult& result,
                                                    mm2ptx::ClipOpts& opts);

// The element's proof: the session read back holds exactly the clips built, in order, each with
// the events of its window; else ex::Refuse "the written session, read back, holds other MIDI
// clips than the N asked for".
void check_clips(const Bytes& session, const std::vector<MidiClip>& built);

}  // namespace midilib
}  // namespace korrin
