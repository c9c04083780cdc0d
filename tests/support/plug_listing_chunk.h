// The golden listing's lines on a plug-in section's chunk forms: for a VST whose decoded state
// is a FabFilter FFBS document, the document as the FFBS reader reads it with the product code
// of the plug-in's VST2 id.
#pragma once

#include <string>

#include "runtime/ptx_rppsection.h"

namespace korrin::testing {

// The lines (each ending in a line feed) for the section; empty when it has none.
std::string chunk_listing(const RppSection& section);

}  // namespace korrin::testing
