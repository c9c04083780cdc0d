// Module mmtext: the passes back to REAPER that mmtext::mm2rpp_core runs but that are built
// with other parts of the model conversion (the layout of the model as a whole and the
// plug-in state blocks). Until those land, src/ptx_mmtext_pending.cpp holds
// pass-through stand-ins that change nothing, so that the core and its own passes can run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korrin::mmtext {

// Rebuilds a model file (root <QUORVEL_MM, core, sections, flavors, regions, master) into
// REAPER project order, the root line at the same index beginning with "<REAPER_PROJECT" and
// the lines before the root unchanged; may append notes. False with the error text.
bool undo_layout(std::vector<std::string>& lines, std::size_t root, std::int32_t version,
                 std::vector<std::string>& notes, std::string& error);

// Turns the model's plug-in state lines and VST_WRAPPER lines back into REAPER's plug-in
// state blocks. False with the error text.
bool states_to_rpp(std::vector<std::string>& lines, std::int32_t version, std::string& error);

}  // namespace korrin::mmtext
