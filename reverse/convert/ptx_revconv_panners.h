// Module revconv (surround panners): the surround routes the writing stage reads, handed to the
// writers that need them: the track middle's channel counts and ReaSurroundPan entries (each
// track's panner, made when its channel count is chosen and placed by its FX chain) and the
// tracks' PROTOOLS blocks. Tracks, strips and routes meet by the track's Pro Tools name.
#pragma once

#include "convert/ptx_revconv_routes.h"
#include "convert/ptx_revconv_trackprotools.h"
#include "write/ptx_revfx_panner.h"

namespace korrin {

struct RevState;

namespace revconv {

// The panner entry's record of a route: the bus and its legs, the left (or only) side's seven
// controls, the right side's first six, the side width, the LFE and the seven control lanes.
revfx::SurroundPanRec panner_record(const SurroundRoute& route);
// The same route as a track's PROTOOLS block holds it.
RevPannerRecord protools_panner(const SurroundRoute& route);

// Binds the track middle's surround tables and panner steps to the conversion's routes (read
// when a track is written, so binding before the routes stage runs is fine).
void bind_surround_panners(RevState& s);
// After the routes stage: the tracks' PROTOOLS blocks take their panners.
void take_surround_routes(RevState& s);

}  // namespace revconv
}  // namespace korrin
