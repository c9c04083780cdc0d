// The plug-in listing's placeholder lines: the insert that keeps a plug-in's place at two
// channels when its settings cannot be written (its own identity where the type list holds
// it, else a made-up one), with its note.
#pragma once

#include <string>

#include "plugins/ptx_mm2plugs.h"
#include "runtime/ptx_rppsection.h"

namespace korrin::testing {

// The placeholder of the plug-in section, its codes those identification finds, as the listing
// shows it, each line opening with two blanks.
std::string placeholder_listing(const RppSection& section, PlugLibrary& lib);

}  // namespace korrin::testing
