// The plug-in listing's automation and key lines: each plug-in's envelopes made into lanes
// (under a code text no rule covers, first without a controls table, then with a controls
// group made from the envelopes' own names), and each Dyn3 key request settled against the
// sends planner's plan of the project.
#pragma once

#include <string>

#include "plugins/ptx_mm2plugs.h"
#include "runtime/ptx_rppsection.h"

namespace korrin::testing {

// The REAPER text of a flat form: each section's opening line, its lines and children in
// their order, and ">"; tokens quoted as REAPER quotes them.
std::string rpp_text_of(const RppFlat& flat);

// The lines of every plug-in with envelopes and of every keyed Dyn3 of the project.
std::string lanes_keys_listing(const RppFlat& flat, PlugLibrary& lib);

}  // namespace korrin::testing
