// Module plugstate_proq: FabFilter Pro-Q 3 planned as an insert of kind "Q3".
//
// Pro-Q 3 has no teacher frame of its own: REAPER's state of it (VST2, VST3, or the CLAP state
// rewritten into REAPER's VST form) is its FFBS document, and Pro Tools keeps that document in
// a FabF/FFPs state. The planner reads the document, writes it back (an older document without
// its FFEx section gains an empty one, with a note) and hands it to the insert writer under
// "__doc"; the writer wraps it and reads it back with `fabf::proq3_doc`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "plugins/ptx_mm2plugs.h"
#include "runtime/ptx_compat.h"

namespace korrin {
namespace fabf {

// The FFBS document of a Pro-Q 3 Pro Tools state and its type code (bytes 24 to 27). Throws
// fabf::Refuse for a state that is not Pro-Q 3's FabF/FFPs state.
std::pair<Bytes, Bytes> proq3_doc(std::string_view state);

}  // namespace fabf

namespace plugstate {

// The Pro-Q 3 insert of the plug-in section at the chain index, with the chain facts the
// library holds for it. The state handed in (the CLAP path) is used in place of the section's
// lines. Never throws for what the project holds: an unreadable state, or a wet/dry mix that is
// not full (or not a number), is the insert's not-written reason.
PlannedInsert proq3_insert(const PlugLibrary& lib, std::int64_t chain_index, const std::string& descriptor,
                           const std::optional<Bytes>& state);

}  // namespace plugstate
}  // namespace korrin
