// Module widensend: the sends of a mono track that a plug-in makes stereo (a widened track).
// Such a track is written as a stereo track with its knobs hard left and right, which plays at
// the pan law's center gain; a balance pan after the plug-in can be built on two mono aux
// tracks "<name> (L)" and "<name> (R)" fed through a free stereo bus. widen_send_build, run
// while the plug-ins element plans the chains, says whether that build can be made and at which
// leg levels; widened_track_sends, run by the chain writer when the plug-in that widens the track
// is written, fills the writer's result (knobs, fader, build, bus, legs) and writes the notes.
// Neither fails: every case that cannot be written is a reason text or a note.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "plugins/ptx_mm2plugs.h"

namespace korrin {

// Fills the plan's widen_send_reason, widen_name_reason and leg_levels under the project's
// pan-law gain and PANLAWFLAGS; the names in use are those of every track the session holds.
void widen_send_build(ChainPlan& plan, double pan_law, std::int32_t pan_law_flags,
                      const std::set<std::string>& names_in_use);

// Fills the result's widening facts, takes at most one of the library's widen buses and
// appends the notes about the track and its pre-fader sends to the library's notes.
void widened_track_sends(PlugLibrary& library, const ChainPlan& plan, ChainResult& result);

}  // namespace korrin
