// Module mm2plugs_midiout: the plug-ins element's last phases, once its inserts and plug-in
// outputs are written. Instrument tracks get their own instrument as MIDI output (the step
// "setmidiout.py"), MIDI tracks that REAPER routes into another track's instrument share that
// instrument's output (the step "setmidiroutes.py", whose failure is a note and not the pass's
// end), and mono tracks a plug-in makes stereo get their knobs hard left and right, with the
// fader the chain writer computed, recorded as the step "mmplug.py" with "--knobs".
//
// The knob edit proves the session it loads, and reads what it wrote back: the fader and both
// knobs of every widened track, and the count of changed bytes, which may not exceed what the
// values written can take.
#pragma once

#include <string>
#include <vector>

#include "record/ptx_runrecord.h"
#include "plugins/ptx_mm2plugs_element.h"

namespace korrin::mm2plugs {

// The MIDI outputs of the instrument tracks and the routes of the MIDI tracks that play them.
// False with the error text set when the instrument tracks' outputs cannot be written; a
// failure of the routes is a "MIDI NOT WRITTEN: " note and the answer stays true.
bool midi_outputs(const PlugsPass& pass, Bytes& session, std::vector<std::string>& notes,
                  std::string& error, mm2ptx::ClipResult& result);

// The knobs (and faders) of the widened tracks. False with the error text "the plug-ins
// element's WIDEN: " + the message when the edit fails; the session bytes are then unchanged.
bool widened_knobs(const PlugsPass& pass, Bytes& session, std::vector<std::string>& notes,
                   std::string& error, mm2ptx::ClipResult& result);

// Both, in that order: the element's phases after the plug-in outputs.
bool midi_outputs_and_knobs(const PlugsPass& pass, Bytes& session, std::vector<std::string>& notes,
                            std::string& error, mm2ptx::ClipResult& result);

}  // namespace korrin::mm2plugs
