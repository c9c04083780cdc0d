// Module mmenv: REAPER envelope points as the planners read them.
//
// An envelope of a REAPER project is a list of PT lines: a time in seconds, a value and the
// shape that leads from this point to the next. The clips element reads a take's volume
// envelope into such points and draws it as a clip's gain line; the mix and automation
// planners read track envelopes the same way. The point is the one the gain-line code draws
// (cg::EnvPoint), so that a take's envelope goes to it as it was read.
#pragma once

#include "clips/ptx_gainline.h"

namespace korrin {

// One envelope point: time in seconds, value, REAPER's shape number (1 holds the value up to
// the next point).
using EnvPoint = cg::EnvPoint;

}  // namespace korrin
