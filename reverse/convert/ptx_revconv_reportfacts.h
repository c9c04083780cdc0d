// Module revconv (report facts): the facts the console summary, the report and the usage body
// read, taken from the conversion state once the project is written: the output path, the
// written tracks with their clips, lanes and notes, the mixer strips, the meter map, the strip
// rows, and the session's format, timecode, grid and nudge as the writing stage read them.
#pragma once

#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revreports_facts.h"

namespace korrin::revconv {

// The facts of the written project, in place of what `f` held. Sets `output_tracks` to the
// tracks the project holds (the output list's size when no project was counted and nothing
// set it), and `names_bound` when the session's track rows pair with its
// strips. Linear in the session's size, tracks, clips and MIDI events.
void gather_report_facts(RevState& s, revreports::ReportFacts& f);

}  // namespace korrin::revconv
