// Module revconv: a track's MIDI items: one REAPER item with a MIDI source per MIDI clip of the
// track, its events in REAPER's event list at 960 ticks a quarter note, with the track's MIDI
// volume, pan and program at the start and its real-time properties (transpose, velocity,
// delay) applied to the notes.
#pragma once

#include <string>

#include "base/ptx_revconv_records.h"
#include "base/ptx_revcounts.h"
#include "convert/ptx_revconv_miditracks.h"

namespace korrin::revconv {

// Appends the MIDI items of `track` (after its audio items). `stage` holds the MIDI strip values
// and real-time properties by track name and the tracks already given their MIDI volume and
// pan; `model_output` adds the items' Pro Tools facts for middle-model output.
void write_midi_items(std::string& out, const RevTrack& track, bool model_output, RevMidiStage& stage,
                      RevCounts& counts);

// The same in the running conversion: the state's MIDI stage and counters.
void write_midi_items(std::string& out, const RevTrack& track, bool model_output);

}  // namespace korrin::revconv
