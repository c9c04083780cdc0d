// What the report reads of the plug-in chain reader: the run's count of bypassed plug-ins that
// were made inactive inserts.
//
// With "Bypassed plug-ins are" set to Inactive (FALTRIX_OFFLINEBYPASSED=1), the chain reader
// marks each bypassed plug-in to be inserted inactive and counts it here; the plug-ins element
// sets the count to 0 each time it builds its library, so that after the last pass it holds
// that pass's plug-ins only. The report reads it for its paragraph on --offline-bypassed-fx.
#pragma once

#include <cstdint>

namespace korrin {

// The process-wide count, 0 at start. The program runs on one thread.
std::uint32_t& bypassed_made_inactive();

}  // namespace korrin
