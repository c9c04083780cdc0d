// The mix elements of a pass: the track mutes and the track faders and pans. Each reads its
// planner from the model, matches the project's tracks to the tracks the pass wrote (the layer
// and leg tracks made from one project track included), reports what it cannot write, and
// runs one in-place editing step when there is anything to write.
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

}  // namespace korrin
