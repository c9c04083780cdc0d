// The mix elements of a pass: the track mutes, the track faders and pans, the track strips,
// the master's pan and the master fader. Each reads its planner from the model, matches the project's tracks to the tracks
// the pass wrote (the layer and leg tracks made from one project track included), reports what
// it cannot write, and runs one editing step when there is anything to write.
#pragma once

#include "driver/ptx_applypt.h"

namespace korrin {

// "Track mutes": every muted project track that the pass wrote, and every track made from it,
// muted by "setmute.py". False, with the error "setmute: " + the message, when the step refuses.
bool write_mutes(PassRecords& pass);

// "Track faders and pans": every written track's fader, pan or knobs as the project's pan law
// asks, set by "setmix.py". False, with the error "setmix: " + the message, when the step
// refuses.
bool write_faders(PassRecords& pass);

// "Track strips": every written track's solo settings, hidden state, height and colour, set by
// "setstrip.py". False, with the error "setstrip: " + the message, when the step refuses.
bool write_track_strips(PassRecords& pass);

// "Master pan": a panned master is named as not built (the note says why); never false.
bool write_master_pan(PassRecords& pass);

// "Master fader": the master's level written as a master fader track by "addmaster.py", what
// the master fader cannot hold named as not written. False, with the error "addmaster: " + the
// message, when the step refuses.
bool write_master_fader(PassRecords& pass);

}  // namespace korrin
