// The plug-in listing's maker-form lines: each Pro-Q 3 section of a project planned as its "Q3"
// insert (its document's length and preset name, its notes, or why it is not written). The
// chains must have been read into the library first (chain_listing).
#pragma once

#include <string>

#include "plugins/ptx_mm2plugs.h"
#include "runtime/ptx_rppsection.h"

namespace korrin::testing {

std::string maker_listing(const RppFlat& flat, const PlugLibrary& lib);

}  // namespace korrin::testing
