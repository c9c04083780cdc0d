// Module plugstate_widen: whether a plug-in of one input and two outputs may make a mono
// track stereo in the session.
//
// In REAPER everything after such a plug-in plays in stereo; in Pro Tools the chain writer can
// write the track as stereo (its strip's knobs hard left and right, its sends made stereo) only
// in the cases it was taught. `widen_ok` reads the track's planned chain, the library's pool of
// stereo buses (a panned track's balance is built through one) and the switches
// FALTRIX_MIDWIDEN, FALTRIX_WIDENDUAL, FALTRIX_WIDENBAL, FALTRIX_WIDENAUTO and
// FALTRIX_WIDENSEND (each on unless "0").
#pragma once

#include <string>

#include "plugins/ptx_mm2plugs.h"

namespace korrin::plugstate {

// 0: the plug-in may make the track stereo; 1: refused, with the reason; 2: the widening
// belongs to a form this step does not write (the caller notes it and leaves the plug-in to
// its other rules).
int widen_ok(const PlugLibrary& lib, const ChainPlan& plan, std::string& reason);

}  // namespace korrin::plugstate
