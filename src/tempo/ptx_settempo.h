// Module settempo: the editing step that writes the project's tempo map (ramps as steps) and
// time signatures into both copies of the session's Tempo and Meter blocks, and proves both
// maps by reading the written session back.
//
// A map the plan leaves at the session's default (one 120 BPM event; one 4/4 event at bar 1)
// is not written; when neither map needs writing the session is left untouched and nothing is
// recorded. The step hands no tree on: the next step loads OUT afresh.
#pragma once

#include <string>
#include <vector>

#include "record/ptx_runrecord.h"
#include "tempo/ptx_mmtempo.h"

namespace korrin {

// False with the error "settempo: " + the message when the session refuses the maps (IN then
// keeps its bytes); true when the maps were written and proved, had nothing to write, or a
// note says why nothing was written.
bool settempo(const std::string& model, Bytes& session, std::vector<std::string>& notes,
              std::string& error, mm2ptx::ClipResult& result);

// The arguments recorded with "settempo.py": "--tempo", "QUARTERS=BPM" for each tempo event,
// then "--meter", "QUARTERS=BAR:NUM/DEN" for each meter event.
std::vector<std::string> settempo_args(const TempoPlan& plan);

}  // namespace korrin
